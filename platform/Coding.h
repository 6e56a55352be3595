#pragma once
// The base of every class that stores itself in a keyed archive.
//
// A class derives from Coding, names itself in className() (the name stored
// as "$classname" and looked up in the ClassRegistry on decoding), writes its
// fields in encodeWithCoder, and offers a static
//     Result<std::shared_ptr<T>> initWithCoder(KeyedUnarchiver& coder)
// that the registry calls to make an instance from an archive. Objects are
// held by std::shared_ptr; one object referenced from several places is
// archived once and decodes to one shared instance.

#include <string>
#include <vector>

namespace vx {

class KeyedArchiver;

class Coding {
public:
    virtual ~Coding() = default;

    virtual std::string className() const = 0;

    // The class and its ancestors, most derived first, stored as "$classes".
    // "NSObject" is appended by the archiver when the list does not end in it.
    virtual std::vector<std::string> classHierarchy() const { return {className()}; }

    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

}  // namespace vx

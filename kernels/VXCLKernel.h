#pragma once
// One OpenCL kernel and the index of the argument its next push sets.
// Argument calls ignore their errors: a bad argument shows when the launch
// fails, and the context logs that.

#include <cstddef>
#include <cstdint>

struct _cl_kernel;
struct _cl_mem;

namespace vx {

class VXCLKernel {
public:
    // Takes its own reference to kernel (which may be null: a kernel that could not be made).
    explicit VXCLKernel(_cl_kernel* kernel);
    ~VXCLKernel();
    VXCLKernel(const VXCLKernel&) = delete;
    VXCLKernel& operator=(const VXCLKernel&) = delete;

    _cl_kernel* kernel() const { return kernel_; }
    std::uint32_t argumentIndex() const { return argIdx_; }

    void setFloatAtIndex(float value, std::uint32_t index);
    void setUIntAtIndex(std::uint32_t value, std::uint32_t index);
    void setIntAtIndex(std::int32_t value, std::uint32_t index);
    void setMemObjectAtIndex(_cl_mem* buffer, std::uint32_t index);
    void setArg(const void* value, std::size_t size, std::uint32_t index);

    void pushFloat(float value) { setFloatAtIndex(value, argIdx_++); }
    void pushUInt(std::uint32_t value) { setUIntAtIndex(value, argIdx_++); }
    void pushInt(std::int32_t value) { setIntAtIndex(value, argIdx_++); }
    void pushMemObject(_cl_mem* buffer) { setMemObjectAtIndex(buffer, argIdx_++); }

    void resetArgumentIndex() { argIdx_ = 0; }

private:
    _cl_kernel* kernel_;
    std::uint32_t argIdx_ = 0;
};

}  // namespace vx

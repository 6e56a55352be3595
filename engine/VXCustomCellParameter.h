#pragma once
// A parameter whose value is a list edited by a cell of its own (named by
// cellClass, a cell class registered with VXEngineClasses). The list is read
// and replaced only on the parameter's private serial queue; observers of
// "value" hear of a replacement on the caller's thread, after the queue work.

#include "engine/VXParameter.h"
#include "platform/DispatchQueue.h"
#include "platform/Value.h"

class VXCustomCellParameter : public VXParameter {
public:
    // Plain construction, with the private queue.
    VXCustomCellParameter();

    // No name, 0 for the numbers; values is taken as the current list,
    // defaultValues is a copy of it.
    static std::shared_ptr<VXCustomCellParameter> parameterWithCellClass(std::string cellClass, vx::Array values,
                                                                         std::string identifier);
    static std::shared_ptr<VXCustomCellParameter> parameterWithCellClass(std::string cellClass, vx::Array values);

    vx::Array values() const;
    // Records updateValues(old, true) on the current undo manager when asked;
    // nothing at all happens while a virtual parameter is set.
    void updateValues(const vx::Array& values, bool prepareUndo);
    void reset() override;
    void resetNoUndo() override;
    // The stored flag: whether the list differs from defaultValues.
    bool isModified() const override;
    std::uint64_t hash() const override;

    // Empty when none (also when an archive named a cell class that is not registered).
    const std::string& cellClass() const { return cellClass_; }
    const vx::Array& defaultValues() const { return defaultValues_; }
    const vx::DispatchQueuePtr& queue() const { return queue_; }
    const void* virtualParameter() const { return virtualParameter_.load(std::memory_order_relaxed); }
    void setVirtualParameter(const void* marker) { virtualParameter_.store(marker, std::memory_order_relaxed); }

    std::string className() const override { return "VXCustomCellParameter"; }
    std::vector<std::string> classHierarchy() const override { return {"VXCustomCellParameter", "VXParameter"}; }
    void encodeWithCoder(vx::KeyedArchiver& coder) const override;
    static vx::Result<std::shared_ptr<VXCustomCellParameter>> initWithCoder(vx::KeyedUnarchiver& coder);

    // A hash of a list element that is the same in every run.
    static std::uint64_t stableHashOfValue(const vx::Value& value);

protected:
    std::shared_ptr<VXParameter> makeEmpty() const override;
    void copyFieldsInto(VXParameter& target) const override;
    void decodeFields(vx::KeyedUnarchiver& coder) override;

private:
    vx::DispatchQueuePtr queue_;
    vx::Array values_;
    vx::Array defaultValues_;
    std::string cellClass_;
    std::atomic<const void*> virtualParameter_{nullptr};
};

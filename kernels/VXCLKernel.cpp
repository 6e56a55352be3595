/*
 * Keeps one reference to an OpenCL kernel for the wrapper's lifetime and routes the typed setters
 * through setArg, which does nothing on a null kernel.
 */
#include "kernels/VXCLKernel.h"

#include <CL/cl.h>

namespace vx {

VXCLKernel::VXCLKernel(_cl_kernel* kernel) : kernel_(kernel) {
    if (kernel_) clRetainKernel(kernel_);
}

VXCLKernel::~VXCLKernel() {
    if (kernel_) clReleaseKernel(kernel_);
}

void VXCLKernel::setArg(const void* value, std::size_t size, std::uint32_t index) {
    // clSetKernelArg copies the value before returning, so the setters below can pass their own
    // parameter's address.
    if (kernel_) clSetKernelArg(kernel_, index, size, value);
}

void VXCLKernel::setFloatAtIndex(float value, std::uint32_t index) { setArg(&value, sizeof value, index); }
void VXCLKernel::setUIntAtIndex(std::uint32_t value, std::uint32_t index) { setArg(&value, sizeof value, index); }
void VXCLKernel::setIntAtIndex(std::int32_t value, std::uint32_t index) { setArg(&value, sizeof value, index); }
// OpenCL wants the handle's address and size here, not the buffer's.
void VXCLKernel::setMemObjectAtIndex(_cl_mem* buffer, std::uint32_t index) { setArg(&buffer, sizeof buffer, index); }

}  // namespace vx

#pragma once
// The block-matching entries with the pipeline chosen by the caller instead
// of the process-wide decision (benchmarks and tests). They behave as
// vx_denoise, vx_denoise_luma and vx_denoise_gray otherwise: a GPU job that
// fails is redone on the CPU, and then the whole process stays on the CPU.

#include <cstdint>

namespace vx {

enum class DenoisePipeline { Automatic, CPU, GPU };

struct DenoiseRun {
    bool gpu = false;       // every tile ran on the GPU pipeline
    bool fellBack = false;  // the GPU job failed and the CPU redid its work
};

DenoiseRun vx_denoise_on(DenoisePipeline pipeline, float* source, const float* guide, float* destination,
                         std::int32_t width, std::int32_t height, float amount);
DenoiseRun vx_denoise_luma_on(DenoisePipeline pipeline, const float* source, float* destination, std::int32_t width,
                              std::int32_t height, float amount);
DenoiseRun vx_denoise_gray_on(DenoisePipeline pipeline, const float* source, const float* guide, float* destination,
                              std::int32_t width, std::int32_t height, float amount);

// Whether a GPU job has failed in this process; tests reset it.
bool denoiseGPUFailed();
void resetDenoiseGPUFailure();

}  // namespace vx

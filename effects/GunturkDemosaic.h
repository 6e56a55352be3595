#pragma once
// Demosaic by alternating projections in an undecimated one-level wavelet
// domain, on planar float images (red, green, blue planes of width × height,
// the Bayer layout of Demosaic.h).

// Four planes of width × height each, in this order: low-pass both ways,
// high-pass along rows, high-pass along columns, high-pass both ways; analysis
// filters (0.25, 0.5, 0.25) and (0.25, −0.5, 0.25) from tap −1, "symw"
// extension. Returns 0 when scratch memory cannot be had.
int WaveletTransform(float* bands, const float* plane, int width, int height);
// The plane back from its four bands, with synthesis filters
// (−0.125, 0.25, 0.75, 0.25, −0.125) and (0.125, 0.25, −0.75, 0.25, 0.125) from
// tap −2. Returns 0 (plane untouched) when scratch memory cannot be had.
int InverseWaveletTransform(float* plane, const float* bands, int width, int height);

// `image` holds a first demosaic whose samples at their own sites are the
// measured ones. Green at red and blue sites takes the detail bands of red or
// blue; then, `iterations` times (none when negative), red and blue take the
// detail bands of green and their measured samples back. Returns 1, or 0
// with the image untouched when scratch memory cannot be had.
int GunturkDemosaic(float* image, int width, int height, int redX, int redY, int iterations);

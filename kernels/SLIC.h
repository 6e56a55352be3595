#pragma once
// Superpixels by zero-parameter simple linear iterative clustering: pixels are
// clustered in CIE Lab colour and position, the colour distance of each
// cluster normalised by the largest one it saw in the previous iteration.
//
// Images are width × height 32-bit words, rows packed; red is bits 16–23,
// green 8–15, blue 0–7, the top byte is ignored. Labels are one int a pixel.

#include <cstdint>
#include <vector>

class SLIC {
public:
    SLIC() = default;
    SLIC(const SLIC&) = delete;
    SLIC& operator=(const SLIC&) = delete;

    // About K superpixels (K is taken between 1 and width × height). labels receives width ×
    // height labels 0 … labelCount − 1. The compactness is not used.
    void PerformSLICO_ForGivenK(const std::uint32_t* image, int width, int height, int* labels, int& labelCount, int K,
                                double compactness);
    // Seeds step pixels apart (a step below 1 counts as 1).
    void PerformSLICO_ForGivenStepSize(const std::uint32_t* image, int width, int height, int* labels,
                                       int& labelCount, int step, double compactness);

    // Paints in colour every pixel with more than one 8-neighbour of another
    // label that is not already painted (raster order).
    static void DrawContoursAroundSegments(std::uint32_t* image, const int* labels, int width, int height,
                                           std::uint32_t colour);
    // Pixels with more than one 8-neighbour of another label become white
    // (0xffffff) and their other neighbours black (0).
    static void DrawContoursAroundSegmentsTwoColors(std::uint32_t* image, const int* labels, int width, int height);
    // Kept for callers that save labels; it writes nothing.
    static void SaveSuperpixelLabels(const int* labels, int width, int height, const char* filename, const char* path);

    // sRGB 0–255 to CIE XYZ (D65) and to CIE Lab.
    static void RGB2XYZ(int sR, int sG, int sB, double& X, double& Y, double& Z);
    static void RGB2LAB(int sR, int sG, int sB, double& l, double& a, double& b);

    // The Lab planes of an image, kept in the object.
    void DoRGBtoLABConversion(const std::uint32_t* image, int width, int height);
    // The Lab planes of every frame of a volume.
    void DoRGBtoLABConversion(const std::vector<const std::uint32_t*>& frames, int width, int height);
    const std::vector<double>& l() const { return l_; }
    const std::vector<double>& a() const { return a_; }
    const std::vector<double>& b() const { return b_; }
    int frameCount() const { return int(frameL_.size()); }

    // Per pixel off the border: Σ over L, a, b of (left − right)² + (above − below)²; 0 on the border.
    static void DetectLabEdges(const double* l, const double* a, const double* b, int width, int height,
                               std::vector<double>& edges);

    // Seeds: one entry per cluster in each of the five arrays.
    struct Seeds {
        std::vector<double> l, a, b, x, y;
        std::size_t size() const { return l.size(); }
    };
    void GetLABXYSeeds_ForGivenK(Seeds& seeds, int K, bool perturb, const std::vector<double>& edges) const;
    void GetLABXYSeeds_ForGivenStepSize(Seeds& seeds, int step, bool perturb, const std::vector<double>& edges) const;
    // Moves each seed to the pixel of least edge magnitude among itself and its eight neighbours.
    void PerturbSeeds(Seeds& seeds, const std::vector<double>& edges) const;
    // Ten (or `iterations`) rounds of clustering with the window of a step;
    // labels receives width × height cluster indices. A pixel no window covers
    // joins the spatially nearest seed.
    void PerformSuperpixelSegmentation_VariableSandM(Seeds& seeds, int* labels, int step, int iterations) const;
    // Relabels 4-connected segments in raster order, merging segments of at most
    // (width·height / K) / 4 pixels into an adjacent one; labelCount receives
    // the number of labels.
    static void EnforceLabelConnectivity(const int* labels, int width, int height, int* newLabels, int& labelCount,
                                         int K);

    // The window half-width the clustering uses for a step.
    static int searchWindow(int step) { return step < 10 ? int(step * 1.5) : step; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<double> l_, a_, b_;
    std::vector<std::vector<double>> frameL_, frameA_, frameB_;
};

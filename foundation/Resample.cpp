/*
 * Scales a picture in two passes through a buffer of doubles, so rounding to bytes happens once,
 * at the very end. A table of weights is built for each axis first, since the weights depend on
 * the column or the row alone. Beside each filtered value the first pass stores the lowest and
 * highest source channel it read; the second pass widens these and uses them as limits when sharp
 * edges are asked for.
 */
#include "foundation/Resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {

namespace {

constexpr double FilterB = 1.0 / 3.0;
constexpr double FilterC = 1.0 / 3.0;

struct TContribution {
    int First = 0;
    std::vector<double> Weights;
};

// For every target position, the source positions it reads and their weights
// (normalised to 1).
std::vector<TContribution> Contributions(int SourceSize, int TargetSize) {
    std::vector<TContribution> Out(static_cast<size_t>(TargetSize));
    const double Scale = double(TargetSize) / double(SourceSize);
    const double Stretch = Scale < 1.0 ? 1.0 / Scale : 1.0;   // wider reach when shrinking
    const double Reach = 2.0 * Stretch;
    for (int T = 0; T < TargetSize; ++T) {
        // Lines up pixel centres, not edges. From 4 to 2 pixels, target 0 has its centre at 0.5 /
        // 0.5 - 0.5 = 0.5, midway between sources 0 and 1; the reach of 4 gives -3 to 4, cut to 0
        // to 3.
        const double Center = (T + 0.5) / Scale - 0.5;
        const int First = int(std::floor(Center - Reach)) + 1;
        const int Last = int(std::floor(Center + Reach));
        TContribution& C = Out[size_t(T)];
        C.First = std::max(First, 0);
        double Sum = 0;
        for (int S = C.First; S <= std::min(Last, SourceSize - 1); ++S) {
            const double W = MitchellWeight((S - Center) / Stretch);
            C.Weights.push_back(W);
            Sum += W;
        }
        // Positions beyond the picture's edge were left out, so the sum is off there; dividing by
        // it keeps the borders at their right brightness.
        if (Sum != 0)
            for (double& W : C.Weights) W /= Sum;
        if (C.Weights.empty()) C.Weights.push_back(1.0);
    }
    return Out;
}

} // namespace

// Two cubic pieces that meet at distance 1: 8/9 at 0, 1/18 at 1, then dipping below zero (about
// -0.035 at 1.5) and back to 0 at 2.
double MitchellWeight(double X) {
    const double A = std::fabs(X);
    const double B = FilterB, C = FilterC;
    if (A < 1.0)
        return ((12 - 9 * B - 6 * C) * A * A * A + (-18 + 12 * B + 6 * C) * A * A + (6 - 2 * B)) / 6.0;
    if (A < 2.0)
        return ((-B - 6 * C) * A * A * A + (6 * B + 30 * C) * A * A + (-12 * B - 48 * C) * A + (8 * B + 24 * C)) / 6.0;
    return 0.0;
}

void ResampleBitmap(const TDib& Source, TDib& Target, bool SharpEdges) {
    if (Source.Empty() || Target.Empty()) return;
    const TDib Src = Source.BitsPerPixel == 32 ? Source : Source.Converted(32);
    const int SW = Src.Width, SH = Src.Height, TW = Target.Width, TH = Target.Height;
    Target.SetSize(TW, TH, 32);
    // Rows first: SH rows of TW pixels, 3 channels as doubles.
    const std::vector<TContribution> Across = Contributions(SW, TW);
    const std::vector<TContribution> Down = Contributions(SH, TH);
    std::vector<double> Mid(size_t(SW > 0 ? SH : 0) * size_t(TW) * 3);
    std::vector<double> MidMin(Mid.size()), MidMax(Mid.size());
    for (int Y = 0; Y < SH; ++Y) {
        const uint8_t* Row = Src.Row(Y);
        for (int X = 0; X < TW; ++X) {
            const TContribution& C = Across[size_t(X)];
            for (int Ch = 0; Ch < 3; ++Ch) {
                double V = 0, Lo = 255, Hi = 0;
                for (size_t K = 0; K < C.Weights.size(); ++K) {
                    const double P = Row[size_t(C.First + int(K)) * 4 + size_t(Ch)];
                    V += P * C.Weights[K];
                    Lo = std::min(Lo, P);
                    Hi = std::max(Hi, P);
                }
                const size_t I = (size_t(Y) * size_t(TW) + size_t(X)) * 3 + size_t(Ch);
                Mid[I] = V;
                MidMin[I] = Lo;
                MidMax[I] = Hi;
            }
        }
    }
    for (int Y = 0; Y < TH; ++Y) {
        uint8_t* Out = Target.Row(Y);
        const TContribution& C = Down[size_t(Y)];
        for (int X = 0; X < TW; ++X) {
            for (int Ch = 0; Ch < 3; ++Ch) {
                double V = 0, Lo = 255, Hi = 0;
                for (size_t K = 0; K < C.Weights.size(); ++K) {
                    const size_t I = (size_t(C.First + int(K)) * size_t(TW) + size_t(X)) * 3 + size_t(Ch);
                    V += Mid[I] * C.Weights[K];
                    // Mid may already overshoot, so the limits come from the original pixels and
                    // not from Mid.
                    Lo = std::min(Lo, MidMin[I]);
                    Hi = std::max(Hi, MidMax[I]);
                }
                if (SharpEdges) V = std::clamp(V, Lo, Hi);
                // Negative weights can carry V outside 0 to 255, which would wrap around in a
                // byte.
                Out[size_t(X) * 4 + size_t(Ch)] = uint8_t(std::clamp(std::lround(V), 0L, 255L));
            }
            Out[size_t(X) * 4 + 3] = 255;
        }
    }
}

} // namespace qv

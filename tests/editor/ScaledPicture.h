#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

// Two pictures of the editor at different scales, compared at a low resolution: each is averaged
// over the same grid of cells, so a cell covers the same part of the editor in both, and the
// cells' mean colours are compared. An editor scaled as a whole matches its 1x picture scaled
// up; one whose panels only stretch (knobs, buttons and text keeping their size) does not.
namespace scaledpicture
{
constexpr int columns = 20, rows = 27; // cells of 20 x 20 pixels at 400 x 545

using Cells = std::vector<std::array<double, 3>>;

// pixelAt (x, y) gives 0xRRGGBB.
template <typename PixelAt>
Cells cells (int width, int height, PixelAt pixelAt)
{
    Cells result;

    for (int row = 0; row < rows; ++row)
    {
        for (int column = 0; column < columns; ++column)
        {
            const auto x0 = column * width / columns, x1 = (column + 1) * width / columns;
            const auto y0 = row * height / rows, y1 = (row + 1) * height / rows;
            std::array<double, 3> sum {};

            for (int y = y0; y < y1; ++y)
            {
                for (int x = x0; x < x1; ++x)
                {
                    const auto rgb = static_cast<uint32_t> (pixelAt (x, y));
                    sum[0] += (rgb >> 16) & 0xff;
                    sum[1] += (rgb >> 8) & 0xff;
                    sum[2] += rgb & 0xff;
                }
            }

            const auto count = std::max (1, (x1 - x0) * (y1 - y0));
            result.push_back ({ sum[0] / count, sum[1] / count, sum[2] / count });
        }
    }

    return result;
}

struct Difference
{
    double mean = 0.0, largest = 0.0; // of a cell's channels, in steps of 255
};

inline Difference compare (const Cells& a, const Cells& b)
{
    Difference difference;

    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
    {
        for (size_t channel = 0; channel < 3; ++channel)
        {
            const auto d = std::abs (a[i][channel] - b[i][channel]);
            difference.mean += d / (3.0 * static_cast<double> (a.size()));
            difference.largest = std::max (difference.largest, d);
        }
    }

    return difference;
}

// What scaling leaves different: edges that fall between pixels, text drawn at another size.
constexpr double meanTolerance = 2.0, largestTolerance = 24.0;
} // namespace scaledpicture

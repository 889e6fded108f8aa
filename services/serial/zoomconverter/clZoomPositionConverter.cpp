// Zoom converter: the lens's zoom position as the magnification reported to remote clients.
#include "clZoomPositionConverter.h"

#include "am_log.h"

#include <cmath>
#include <iterator>

namespace {

// Turns a lens position into a magnification: in the optical range by interpolating focal lengths
// from a table, beyond it by a formula for digital zoom. The constructor builds one function per
// table row and keys it by the row's position. calcMagnification then looks up the row below a
// position, divides its focal length by the wide one and adds a small quadratic term. The map is
// filled once and only read afterwards.
struct stFocalRow_t {
    int32_t position;
    double focal;
};

// Focal length of the lens at its zoom positions, from the wide end to the tele end.
constexpr stFocalRow_t kFocalTable[] = {
    {0, 4.70},      {165, 4.81},    {496, 5.04},    {827, 5.30},    {1169, 5.58},   {1500, 5.87},
    {1831, 6.17},   {2162, 6.49},   {2504, 6.82},   {2835, 7.16},   {3166, 7.51},   {3508, 7.87},
    {3839, 8.23},   {4170, 8.60},   {4512, 8.98},   {4843, 9.37},   {5174, 9.76},   {5516, 10.18},
    {5847, 10.59},  {6178, 11.03},  {6509, 11.47},  {6851, 11.96},  {7182, 12.44},  {7513, 12.96},
    {7855, 13.52},  {8186, 14.09},  {8517, 14.69},  {8859, 15.36},  {9190, 16.04},  {9521, 16.77},
    {9863, 17.58},  {10194, 18.41}, {10360, 18.84}, {10525, 19.30}, {10691, 19.76}, {10856, 20.25},
    {11022, 20.75}, {11198, 21.30}, {11364, 21.84}, {11529, 22.39}, {11695, 22.96}, {11860, 23.56},
    {12026, 24.17}, {12202, 24.85}, {12368, 25.51}, {12533, 26.20}, {12644, 26.67}, {12754, 27.15},
    {12864, 27.64}, {12975, 28.14}, {13085, 28.66}, {13206, 29.24}, {13317, 29.78}, {13427, 30.33},
    {13537, 30.90}, {13648, 31.48}, {13758, 32.08}, {13868, 32.69}, {13990, 33.39}, {14100, 34.03},
    {14210, 34.70}, {14321, 35.38}, {14431, 36.08}, {14541, 36.80}, {14630, 37.39}, {14718, 38.00},
    {14795, 38.54}, {14872, 39.09}, {14961, 39.74}, {15049, 40.40}, {15126, 40.99}, {15203, 41.60},
    {15292, 42.31}, {15380, 43.05}, {15468, 43.80}, {15545, 44.47}, {15612, 45.07}, {15678, 45.68},
    {15744, 46.30}, {15810, 46.94}, {15876, 47.59}, {15943, 48.26}, {16009, 48.95}, {16075, 49.65},
    {16141, 50.37}, {16207, 51.12}, {16274, 51.89}, {16340, 52.68}, {16384, 53.22},
};
static_assert(std::size(kFocalTable) == 89);

// Both ends repeat the first and last table rows, so a changed table needs these changed too.
constexpr double kWideFocal = 4.7;
constexpr double kTeleFocal = 53.22;
constexpr double kQuadraticFactor = 2.5331974029541005e-9;  // 16384² × k is 0.68
constexpr int32_t kOpticalEnd = 16384;
constexpr int32_t kDigitalEnd = 32084;
constexpr double kMaximum = 288.0;

// The straight line from one table row to the next, clamped to the optical range.
class clFocalSegment {
public:
    clFocalSegment(const stFocalRow_t& row, const stFocalRow_t& next)
        : m_DeltaFocal(next.focal - row.focal),
          m_DeltaPosition(next.position - row.position),
          m_Focal(row.focal),
          m_Position(row.position)
    {
    }
    double operator()(int32_t position) const
    {
        if (position <= 0) {
            return kWideFocal;
        }
        if (position >= kOpticalEnd) {
            return kTeleFocal;
        }
        // Needs rising row positions, since equal ones would divide by zero. Position 1000 lies in
        // the row at 827: 5.30 + 173 × 0.28 / 342 is about 5.44.
        return std::fma(static_cast<double>(position - m_Position), m_DeltaFocal / static_cast<double>(m_DeltaPosition),
                        m_Focal);
    }

private:
    double m_DeltaFocal;
    int32_t m_DeltaPosition;
    double m_Focal;
    int32_t m_Position;
};

}  // namespace

clZoomPositionConverter::clZoomPositionConverter()
{
    const std::size_t rows = std::size(kFocalTable);
    for (std::size_t i = 0; i < rows; ++i) {
        std::function<double(int32_t)> convert;
        // The last row has no next one to draw a line to, so it must be handled before i + 1 is
        // read. Its key still matters: the lookup of 16341 to 16384 finds it and steps back to the
        // row before.
        if (i + 1 == rows) {
            convert = [](int32_t) { return kTeleFocal; };
        } else if (i == 0) {
            convert = [](int32_t) { return kWideFocal; };
        } else {
            convert = clFocalSegment(kFocalTable[i], kFocalTable[i + 1]);
        }
        m_ConvertFunctions.emplace(kFocalTable[i].position, std::move(convert));
    }
}

clZoomPositionConverter::~clZoomPositionConverter() = default;

double clZoomPositionConverter::calcMagnification(int position)
{
    // The end itself still goes through the formula below, which gives about 287.4 there.
    if (position > kDigitalEnd) {
        return kMaximum;
    }
    if (position > kOpticalEnd) {
        // The divisor falls by 1 every 64 positions: at 24576 it is 128, giving 24. It would reach
        // zero at 32768, which the cap above keeps out of reach.
        const double divisor = std::fma(-static_cast<double>(position - kOpticalEnd), 0.015625, 256.0);
        return 256.0 / divisor * 12.0;
    }
    // Finds the first row at or above the position, so a position exactly on a row is computed as
    // the end of the segment before it. Zero and below find the first row and keep the ratio 1.0.
    const auto entry = m_ConvertFunctions.lower_bound(position);
    // Reached only if the table stops short of kOpticalEnd.
    if (entry == m_ConvertFunctions.end()) {
        LOG_ERROR_RUN("convert function not found!!!");
        return 0.0;
    }
    double ratio = 1.0;
    if (entry != m_ConvertFunctions.begin()) {
        ratio = std::prev(entry)->second(position) / kWideFocal;
    }
    // 64 bits, so positions far below the lens's range give a value instead of an overflow.
    const int64_t square = static_cast<int64_t>(position) * position;
    // The quadratic term lifts the optical end from 53.22 / 4.7, about 11.32, to about 12, where
    // the digital formula starts. At 1000 it adds only 0.0025 to 1.158.
    return std::fma(static_cast<double>(square), kQuadraticFactor, ratio);
}

#pragma once

#include <cassert>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

// How a Ruvo2DArray answers a read or write outside its extent.
enum RuvoEdgeMode : std::uint32_t
{
    Clamp = 0,  // each axis replaced by the nearest inside coordinate
    Wrap = 1,   // each coordinate taken modulo the extent
    Border = 2, // any outside position is the border value (reads and writes)
};

// The CPU engine's grid: width x height values in row order (column x, row y
// is element y * width + x), an edge mode for positions outside the array and
// bilinear sampling where integer positions are element centres.
template <typename T> class Ruvo2DArray
{
public:
    Ruvo2DArray(std::uint32_t width_, std::uint32_t height_, std::uint32_t edgeMode_ = Clamp,
                T border_ = T(0), T fill = T(0))
        : width(width_), height(height_), data(std::size_t(width_) * height_, fill), border(border_),
          edgeMode(edgeMode_)
    {
        assert(width_ > 0 && height_ > 0);
        assert(edgeMode_ <= Border);
    }

    Ruvo2DArray(const Ruvo2DArray&) = default;
    Ruvo2DArray& operator=(const Ruvo2DArray&) = default;
    Ruvo2DArray(Ruvo2DArray&& other) noexcept { *this = std::move(other); }

    Ruvo2DArray& operator=(Ruvo2DArray&& other) noexcept
    {
        assert(this != &other);
        width = std::exchange(other.width, 0u);
        height = std::exchange(other.height, 0u);
        data = std::move(other.data);
        other.data.clear();
        border = other.border;
        edgeMode = other.edgeMode;
        return *this;
    }

    // Precondition: values.size() == width * height.
    void SetData(const std::vector<T>& values)
    {
        assert(values.size() == std::size_t(width) * height);
        data = values;
    }

    // In Border mode a write outside the array changes the border value.
    T& At(int x, int y)
    {
        if (IsInside(x, y))
        {
            return data[Index(x, y)];
        }
        const std::size_t k = ResolveOutside(x, y);
        return k == kBorderIndex ? border : data[k];
    }

    const T& At(int x, int y) const
    {
        if (IsInside(x, y))
        {
            return data[Index(x, y)];
        }
        const std::size_t k = ResolveOutside(x, y);
        return k == kBorderIndex ? border : data[k];
    }

    T Sample(float x, float y) const
    {
        const float x0 = std::floor(x);
        const float y0 = std::floor(y);
        const int i = static_cast<int>(x0);
        const int j = static_cast<int>(y0);
        const T a = At(i, j);
        const T b = At(i + 1, j);
        const T c = At(i, j + 1);
        const T d = At(i + 1, j + 1);
        const T top = Lerp(a, b, x - x0);
        const T bottom = Lerp(c, d, x - x0);
        return Lerp(top, bottom, y - y0);
    }

    // (1 - t) * a + t * b; for double the float weights are widened first.
    static T Lerp(const T& a, const T& b, float t)
    {
        return static_cast<T>(1.0f - t) * a + static_cast<T>(t) * b;
    }

    std::uint32_t GetWidth() const { return width; }
    std::uint32_t GetHeight() const { return height; }
    std::uint32_t GetEdgeMode() const { return edgeMode; }
    const T& GetBorder() const { return border; }
    T* GetData() { return data.data(); }
    const T* GetData() const { return data.data(); }
    const std::vector<T>& GetValues() const { return data; }

private:
    bool IsInside(int x, int y) const
    {
        return x >= 0 && y >= 0 && static_cast<std::uint32_t>(x) < width &&
               static_cast<std::uint32_t>(y) < height;
    }

    std::size_t Index(int x, int y) const { return std::size_t(y) * width + std::size_t(x); }

    static int WrapAxis(int v, std::uint32_t extent)
    {
        const int n = static_cast<int>(extent);
        const int r = v % n;
        return r < 0 ? r + n : r;
    }

    static int ClampAxis(int v, std::uint32_t extent)
    {
        const int last = static_cast<int>(extent) - 1;
        return v < 0 ? 0 : (v > last ? last : v);
    }

    static constexpr std::size_t kBorderIndex = ~std::size_t(0);

    // Element index of an outside position by the edge mode, or kBorderIndex.
    std::size_t ResolveOutside(int x, int y) const
    {
        switch (edgeMode)
        {
        case Wrap:
            return Index(WrapAxis(x, width), WrapAxis(y, height));
        case Border:
            return kBorderIndex;
        default:
            return Index(ClampAxis(x, width), ClampAxis(y, height));
        }
    }

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<T> data;
    T border = T(0);
    std::uint32_t edgeMode = Clamp;
};

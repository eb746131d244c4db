#include "RuvoNetCDFHeader.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace RuvoUtility
{
namespace
{
constexpr std::uint32_t kDimensionTag = 0x0A;
constexpr std::uint32_t kVariableTag = 0x0B;
constexpr std::uint32_t kAttributeTag = 0x0C;
// Headers are small; reading more than this is never needed to walk one.
constexpr std::size_t kMaxHeaderBytes = std::size_t(64) << 20;

// A cursor over the header bytes that fails, once and for good, when a read
// would pass the end.
class HeaderCursor
{
public:
    HeaderCursor(const std::vector<unsigned char>& bytes, std::uint64_t fileSize, int version)
        : bytes_(bytes), fileSize_(fileSize), wide_(version == 5), wideOffsets_(version != 1)
    {
    }

    bool ok() const { return ok_; }
    std::uint64_t Remaining() const { return ok_ ? fileSize_ - pos_ : 0; }

    std::uint64_t Word32() { return Read(4); }
    // Counts and sizes are 64-bit in version 5.
    std::uint64_t Count() { return Read(wide_ ? 8 : 4); }
    std::uint64_t Offset() { return Read(wideOffsets_ ? 8 : 4); }

    void Skip(std::uint64_t n)
    {
        if (!ok_ || n > fileSize_ - pos_ || pos_ + n > bytes_.size())
        {
            ok_ = false;
            return;
        }
        pos_ += n;
    }

    // A count of elements each at least minBytes long must fit in what is left.
    bool CountFits(std::uint64_t count, std::uint64_t minBytes) const
    {
        return ok_ && (minBytes == 0 || count <= Remaining() / minBytes);
    }

    bool wide() const { return wide_; }

private:
    std::uint64_t Read(int width)
    {
        if (!ok_ || pos_ + static_cast<std::uint64_t>(width) > bytes_.size())
        {
            ok_ = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i)
        {
            value = (value << 8) | bytes_[pos_ + static_cast<std::size_t>(i)];
        }
        pos_ += static_cast<std::uint64_t>(width);
        return value;
    }

    const std::vector<unsigned char>& bytes_;
    std::uint64_t fileSize_;
    std::uint64_t pos_ = 4; // after the magic
    bool wide_;
    bool wideOffsets_;
    bool ok_ = true;
};

std::uint64_t Padded(std::uint64_t n)
{
    return (n + 3) / 4 * 4;
}

std::uint64_t TypeSize(std::uint64_t type)
{
    switch (type)
    {
    case 1:
    case 2:
    case 7:
        return 1; // byte, char, ubyte
    case 3:
    case 8:
        return 2; // short, ushort
    case 4:
    case 5:
    case 9:
        return 4; // int, float, uint
    case 6:
    case 10:
    case 11:
        return 8; // double, int64, uint64
    default:
        return 0;
    }
}

bool SkipName(HeaderCursor& c)
{
    const std::uint64_t length = c.Count();
    if (!c.CountFits(length, 1))
    {
        return false;
    }
    c.Skip(Padded(length));
    return c.ok();
}

// A list is ABSENT (two zeros) or its tag and a count of elements.
bool ListCount(HeaderCursor& c, std::uint32_t tag, std::uint64_t minElementBytes, std::uint64_t& count)
{
    const std::uint64_t seen = c.Word32();
    count = c.Count();
    if (!c.ok() || (seen != tag && seen != 0) || (seen == 0 && count != 0))
    {
        return false;
    }
    return c.CountFits(count, minElementBytes);
}

bool SkipAttributes(HeaderCursor& c)
{
    std::uint64_t count = 0;
    if (!ListCount(c, kAttributeTag, 12, count))
    {
        return false;
    }
    for (std::uint64_t i = 0; i < count; ++i)
    {
        if (!SkipName(c))
        {
            return false;
        }
        const std::uint64_t size = TypeSize(c.Word32());
        const std::uint64_t values = c.Count();
        if (size == 0 || !c.CountFits(values, size))
        {
            return false;
        }
        c.Skip(Padded(values * size));
    }
    return c.ok();
}

bool WalkHeader(HeaderCursor& c)
{
    c.Count(); // number of records
    std::uint64_t dims = 0;
    if (!ListCount(c, kDimensionTag, 8, dims))
    {
        return false;
    }
    for (std::uint64_t i = 0; i < dims; ++i)
    {
        if (!SkipName(c))
        {
            return false;
        }
        c.Count(); // length
    }
    if (!SkipAttributes(c))
    {
        return false;
    }
    std::uint64_t vars = 0;
    if (!ListCount(c, kVariableTag, 28, vars))
    {
        return false;
    }
    for (std::uint64_t i = 0; i < vars; ++i)
    {
        if (!SkipName(c))
        {
            return false;
        }
        const std::uint64_t rank = c.Count();
        if (!c.CountFits(rank, c.wide() ? 8 : 4))
        {
            return false;
        }
        for (std::uint64_t d = 0; d < rank; ++d)
        {
            if (c.Count() >= dims)
            {
                return false;
            }
        }
        if (!SkipAttributes(c))
        {
            return false;
        }
        if (TypeSize(c.Word32()) == 0)
        {
            return false;
        }
        c.Count();  // vsize
        c.Offset(); // begin
    }
    return c.ok();
}
} // namespace

bool ClassicNetCDFHeaderFits(const std::string& osPath)
{
    std::ifstream in(osPath, std::ios::binary);
    if (!in)
    {
        return true; // not ours to judge: the open itself reports it
    }
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < 4)
    {
        return true;
    }
    in.seekg(0);
    const std::uint64_t fileSize = static_cast<std::uint64_t>(end);
    std::vector<unsigned char> bytes(
        static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kMaxHeaderBytes)));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in || bytes[0] != 'C' || bytes[1] != 'D' || bytes[2] != 'F')
    {
        return true;
    }
    const int version = bytes[3];
    if (version != 1 && version != 2 && version != 5)
    {
        return false;
    }
    HeaderCursor cursor(bytes, fileSize, version);
    return WalkHeader(cursor);
}
} // namespace RuvoUtility

/*
 * Judges a file by its first bytes and, when they announce a classic NetCDF file, walks the header
 * to see whether its numbers fit the file. CheckClassicNetCDFHeader loads the start of the file
 * and hands a HeaderCursor to WalkHeader, which reads the record count, dimensions, global
 * attributes and variables in the order in which the format stores them. That order matters, since
 * nothing in the header says where the next list starts and the variables refer to the dimensions
 * by index. The extents gathered on the way are compared with the file's size at the end. A failed
 * cursor stays failed, so several reads may go by before ok() is asked.
 */
#include "RuvoNetCDFHeader.h"

#include "RuvoInputFault.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace RuvoUtility
{
namespace
{
// Each list in the header opens with one of these words, which ListCount compares with the list it
// expects.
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
    // Version 5 widens counts and offsets to 64 bits; version 2 widens the offsets alone. The
    // cursor keeps a reference to bytes, so the vector must outlive it.
    HeaderCursor(const std::vector<unsigned char>& bytes, std::uint64_t fileSize, int version)
        : bytes_(bytes), fileSize_(fileSize), wide_(version == 5), wideOffsets_(version != 1)
    {
    }

    bool ok() const { return ok_; }
    std::uint64_t Position() const { return pos_; }
    // Measured against the whole file, not the loaded part, so a count can pass CountFits and the
    // cursor still fail later at the end of the loaded bytes.
    std::uint64_t Remaining() const { return ok_ ? fileSize_ - pos_ : 0; }

    std::uint64_t Word32() { return Read(4); }
    // Counts and sizes are 64-bit in version 5.
    std::uint64_t Count() { return Read(wide_ ? 8 : 4); }
    std::uint64_t Offset() { return Read(wideOffsets_ ? 8 : 4); }

    void Skip(std::uint64_t n)
    {
        // The comparison with the file's size comes first because it bounds n, so that pos_ + n in
        // the second one cannot wrap around.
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
        // Dividing what is left avoids the overflow that count * minBytes could have with a
        // damaged count. With 100 bytes left and 12 per element, 8 elements pass and 9 do not.
        return ok_ && (minBytes == 0 || count <= Remaining() / minBytes);
    }

    bool wide() const { return wide_; }

private:
    // Classic headers store numbers with the highest byte first: 00 00 01 02 gives 258. A failed
    // read returns 0, which can look like a real value, so callers must ask ok() before they trust
    // a result.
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

// Names and attribute values fill whole 4-byte words: 5 bytes take up 8, and 8 stay 8. Callers
// check n against the file first, which keeps n + 3 from overflowing.
std::uint64_t Padded(std::uint64_t n)
{
    return (n + 3) / 4 * 4;
}

// Bytes of one value of a netCDF type code. Codes outside 1 to 11 give 0, which the callers treat
// as damage.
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

// Only the length is checked, not the characters; an empty name passes.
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
    // The smallest attribute takes 12 bytes: 4 each for an empty name's length, the type and the
    // number of values.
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
        // An unknown type ends the walk, since without its size the start of the next attribute
        // cannot be found.
        const std::uint64_t size = TypeSize(c.Word32());
        const std::uint64_t values = c.Count();
        if (size == 0 || !c.CountFits(values, size))
        {
            return false;
        }
        // CountFits has just bounded values by what is left divided by size, so this product
        // cannot overflow.
        c.Skip(Padded(values * size));
    }
    return c.ok();
}

// What the extent check needs of one variable.
struct VariableExtent
{
    bool isRecord = false;
    std::uint64_t slabBytes = 0; // bytes of one record, or of the whole variable
    std::uint64_t begin = 0;
};

// Returns false so that a walker can note its reason and give up in one statement. A format may
// use none, one or both of the numbers; printf ignores the arguments left over.
bool Fail(const char* format, unsigned long long a = 0, unsigned long long b = 0)
{
    NoteInputFault(format, a, b);
    return false;
}

// Dimension lengths; 0 marks the record dimension, of which there is one at most.
bool WalkDimensions(HeaderCursor& c, std::uint64_t fileSize, std::vector<std::uint64_t>& lengths)
{
    std::uint64_t dims = 0;
    // The smallest dimension takes 8 bytes: 4 for an empty name's length and 4 for its own length.
    if (!ListCount(c, kDimensionTag, 8, dims))
    {
        return Fail("the classic NetCDF header is damaged: its dimension list does not fit in the file");
    }
    bool haveRecord = false;
    for (std::uint64_t i = 0; i < dims; ++i)
    {
        if (!SkipName(c))
        {
            return Fail("the classic NetCDF header is damaged: dimension %llu has no valid name", i);
        }
        const std::uint64_t length = c.Count();
        // This bounds each length by itself. Two lengths that pass can still multiply to more than
        // the file holds, which is left to the variables' extents.
        if (length > fileSize)
        {
            return Fail(
                "the classic NetCDF header is damaged: dimension %llu has the length %llu, longer than "
                "the file",
                i, length);
        }
        if (length == 0 && haveRecord)
        {
            return Fail("the classic NetCDF header is damaged: it has two record dimensions");
        }
        haveRecord = haveRecord || length == 0;
        lengths.push_back(length);
    }
    // If the cursor ran out while reading the last length, that length came back as 0 and was
    // stored, so the list counts only when the cursor is still good.
    return c.ok();
}

// On overflow product holds the wrapped value, so a caller must give up when this returns false.
bool MultiplyFits(std::uint64_t& product, std::uint64_t factor)
{
    return !__builtin_mul_overflow(product, factor, &product);
}

// Turns each variable into the extent that DataInsideFile needs. A float variable over (record,
// 10, 20) has 200 elements and a slab of 800 bytes, as the record dimension is left out of the
// product; one without dimensions has a single element.
bool WalkVariables(HeaderCursor& c, const std::vector<std::uint64_t>& lengths,
                   std::vector<VariableExtent>& vars)
{
    std::uint64_t count = 0;
    // The smallest variable takes 28 bytes: 4 each for an empty name's length, the rank, the type,
    // vsize and the offset, and 8 for an absent attribute list.
    if (!ListCount(c, kVariableTag, 28, count))
    {
        return Fail("the classic NetCDF header is damaged: its variable list does not fit in the file");
    }
    for (std::uint64_t i = 0; i < count; ++i)
    {
        if (!SkipName(c))
        {
            return Fail("the classic NetCDF header is damaged: variable %llu has no valid name", i);
        }
        const std::uint64_t rank = c.Count();
        // The dimension ids are as wide as the counts, and the test bounds the loop below by the
        // size of the file.
        if (!c.CountFits(rank, c.wide() ? 8 : 4))
        {
            return Fail("the classic NetCDF header is damaged: variable %llu has %llu dimensions", i, rank);
        }
        VariableExtent v;
        std::uint64_t elements = 1;
        for (std::uint64_t d = 0; d < rank; ++d)
        {
            const std::uint64_t id = c.Count();
            // The range test must come first, as it guards the lookup in lengths. The record
            // dimension is allowed only as a variable's first.
            if (id >= lengths.size() || (lengths[id] == 0 && d != 0))
            {
                return Fail("the classic NetCDF header is damaged: variable %llu names dimension %llu", i,
                            id);
            }
            v.isRecord = v.isRecord || lengths[id] == 0;
            if (lengths[id] != 0 && !MultiplyFits(elements, lengths[id]))
            {
                return Fail("the classic NetCDF header is damaged: the size of variable %llu overflows", i);
            }
        }
        if (!SkipAttributes(c))
        {
            return Fail("the classic NetCDF header is damaged: the attributes of variable %llu", i);
        }
        const std::uint64_t typeSize = TypeSize(c.Word32());
        v.slabBytes = elements;
        if (typeSize == 0 || !MultiplyFits(v.slabBytes, typeSize))
        {
            return Fail("the classic NetCDF header is damaged: variable %llu has no valid type or size", i);
        }
        c.Count(); // vsize: the library's own rounding of slabBytes, recomputed above
        v.begin = c.Offset();
        vars.push_back(v);
    }
    return c.ok();
}

// Every variable's data must lie inside the file: a record variable for
// every record the header counts, records at least as far apart as the
// record variables' slabs together.
bool DataInsideFile(const std::vector<VariableExtent>& vars, std::uint64_t numRecords,
                    std::uint64_t headerEnd, std::uint64_t fileSize)
{
    // One record holds a slab of each record variable, so this sum is the least distance from one
    // record to the next.
    std::uint64_t recordBytes = 0;
    for (const VariableExtent& v : vars)
    {
        if (v.isRecord && __builtin_add_overflow(recordBytes, v.slabBytes, &recordBytes))
        {
            return Fail("the classic NetCDF header is damaged: its record size overflows");
        }
    }
    for (std::size_t i = 0; i < vars.size(); ++i)
    {
        const VariableExtent& v = vars[i];
        if (v.isRecord && numRecords == 0)
        {
            continue; // no data yet: its offset may lie past the end
        }
        std::uint64_t end = v.begin;
        // Data that starts inside the header is refused too, with the same message.
        bool fits = v.begin >= headerEnd;
        if (v.isRecord)
        {
            // The last record decides. With slabs of 800 and 6 bytes and 3 records, 2 * 806 = 1612
            // bytes precede it, so the first variable ends at begin + 1612 + 800.
            std::uint64_t before = numRecords - 1;
            fits = fits && MultiplyFits(before, recordBytes) && !__builtin_add_overflow(end, before, &end);
        }
        fits = fits && !__builtin_add_overflow(end, v.slabBytes, &end);
        if (!fits || end > fileSize)
        {
            return Fail("the data of variable %llu lies beyond the end of the file (%llu bytes): the file is "
                        "cut short or its header is damaged",
                        i, fileSize);
        }
    }
    return true;
}

// Follows the layout of the header: each step starts where the one before left the cursor, and its
// final position is the end of the header.
bool WalkHeader(HeaderCursor& c, std::uint64_t fileSize)
{
    std::uint64_t numRecords = c.Count();
    // The mark for an unknown record count is all ones in the width of a count. Taken as 0, it
    // makes DataInsideFile pass over the record variables while the others are still checked.
    if (numRecords == (c.wide() ? ~std::uint64_t(0) : 0xFFFFFFFFu))
    {
        numRecords = 0; // a streamed file: the library counts its records by the file's size
    }
    std::vector<std::uint64_t> lengths;
    std::vector<VariableExtent> vars;
    if (!WalkDimensions(c, fileSize, lengths))
    {
        return false;
    }
    if (!SkipAttributes(c))
    {
        return Fail("the classic NetCDF header is damaged: its global attributes do not fit in the file");
    }
    if (!WalkVariables(c, lengths, vars))
    {
        return false;
    }
    return DataInsideFile(vars, numRecords, c.Position(), fileSize);
}
} // namespace

RuvoNetCDFForm CheckClassicNetCDFHeader(const std::string& osPath)
{
    std::ifstream in(osPath, std::ios::binary);
    if (!in)
    {
        return RuvoNetCDFForm::NotClassic; // not ours to judge: the open itself reports it
    }
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    // The first three bytes and the version need four. A failed tellg gives -1 and ends here as
    // well.
    if (end < 4)
    {
        return RuvoNetCDFForm::NotClassic;
    }
    in.seekg(0);
    const std::uint64_t fileSize = static_cast<std::uint64_t>(end);
    // At most 64 MiB are loaded, while the cursor still gets the true file size, so the data of a
    // large file is checked without being read.
    std::vector<unsigned char> bytes(
        static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kMaxHeaderBytes)));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in || bytes[0] != 'C' || bytes[1] != 'D' || bytes[2] != 'F')
    {
        return RuvoNetCDFForm::NotClassic;
    }
    const int version = bytes[3];
    if (version != 1 && version != 2 && version != 5)
    {
        NoteInputFault("the file begins as a classic NetCDF file of unknown version %d", version);
        return RuvoNetCDFForm::Damaged;
    }
    HeaderCursor cursor(bytes, fileSize, version);
    if (!WalkHeader(cursor, fileSize))
    {
        // The first note of a scope wins, so this general reason shows only when the walk noted
        // none, for instance when the file ends before the length of its only dimension.
        NoteInputFault("the classic NetCDF header is damaged or cut short");
        return RuvoNetCDFForm::Damaged;
    }
    return RuvoNetCDFForm::Classic;
}
} // namespace RuvoUtility

/*
 * Reads a container file made of a four-byte magic number followed by named elements up to the end
 * of the file. Opening walks the whole chain and records only offsets; an element's data is
 * fetched later through the plugin's single stream. Elements therefore depend on their plugin
 * staying alive and open on the same file. Format and read errors travel as exceptions, which Open
 * turns into a message and a false result.
 */
#include "foundation/DataPlugin.h"

#include "foundation/Feedback.h"
#include "foundation/Files.h"
#include "platform/Exception.h"

namespace qv {

void TDPElement::Seek() const {
    // A failed read leaves the stream's fail bit set, and seekg would then do nothing.
    Plugin->Stream.clear();
    Plugin->Stream.seekg(DataStart);
}

void TDPElement::Read(void* Buffer) const {
    // Other reads move the shared position, so each read seeks first. The buffer must have room
    // for Size() bytes.
    Seek();
    Plugin->ReadBytes(Buffer, Size());
}

std::string TDPElement::ReadText() const {
    std::string Text(size_t(Size()), '\0');
    Read(Text.data());
    return Text;
}

TDPElementList::TDPElementList(int64_t Start, int64_t End, TDataPlugin* Owner) : Plugin(Owner) {
    if (Start < 0 || End > Owner->FileSize() || Start > End) throw Exception("The element range lies outside the file");
    int64_t Position = Start;
    while (Position < End) {
        // L, kind and name length, then the name: 6 + n bytes that must fit.
        if (End - Position < 6) throw Exception("A data plugin element is cut off");
        Owner->Stream.clear();
        Owner->Stream.seekg(Position);
        uint8_t Head[6];
        Owner->ReadBytes(Head, 6);
        // The length is little-endian and excludes its own four bytes. Holding it in 64 bits keeps
        // large values from turning negative.
        int64_t Length = int64_t(uint32_t(Head[0]) | uint32_t(Head[1]) << 8 | uint32_t(Head[2]) << 16 | uint32_t(Head[3]) << 24);
        uint8_t NameLength = Head[5];
        // With a name of 3 bytes and a length of 15, data runs from Position + 9 to Position + 19,
        // ten bytes. The minimum of 2 also guarantees that the loop advances.
        if (Length < 2 + int64_t(NameLength) || Length > End - Position - 4)
            throw Exception("A data plugin element does not fit in its range");
        auto Element = std::make_unique<TDPElement>();
        Element->Kind = Head[4];
        Element->Name.resize(NameLength);
        if (NameLength) Owner->ReadBytes(Element->Name.data(), NameLength);
        Element->DataStart = Position + 6 + NameLength;
        Element->DataEnd = Position + 4 + Length;
        Element->Plugin = Owner;
        Items.push_back(std::move(Element));
        Position += 4 + Length;
    }
}

// Names must match exactly, and the first of several duplicates wins. The list keeps ownership of
// the result.
TDPElement* TDPElementList::Find(const std::string& Name) const {
    for (const auto& E : Items)
        if (E->Name == Name) return E.get();
    return nullptr;
}

std::string TDPElementList::ReadText(const std::string& Name, const std::string& Default) const {
    TDPElement* E = Find(Name);
    return E ? E->ReadText() : Default;
}

void TDataPlugin::ReadBytes(void* Buffer, int64_t Count) {
    // A short read counts as failure too.
    if (Count < 0 || !Stream.read(static_cast<char*>(Buffer), std::streamsize(Count)))
        throw Exception(FormatFeedback("Error reading file \"%s\".", Path));
}

bool TDataPlugin::Open(const std::string& FileName, uint32_t Magic) {
    Path = FileName;
    // Pointers to elements of a previously opened file become invalid here.
    Elements.reset();
    if (Stream.is_open()) Stream.close();
    Stream.clear();
    Stream.open(FileName, std::ios::binary);
    if (!Stream) {
        ShowErrorFeedback(FormatFeedback("Cannot open file \"%s\".", FileName));
        return false;
    }
    try {
        Stream.seekg(0, std::ios::end);
        // The size must be known before the element list is built, because its constructor checks
        // the range against it.
        FFileSize = int64_t(Stream.tellg());
        Stream.seekg(0);
        if (FFileSize < 4) throw Exception("too short");
        uint8_t Head[4];
        ReadBytes(Head, 4);
        if ((uint32_t(Head[0]) | uint32_t(Head[1]) << 8 | uint32_t(Head[2]) << 16 | uint32_t(Head[3]) << 24) != Magic)
            throw Exception("wrong magic number");
        Elements = std::make_unique<TDPElementList>(4, FFileSize, this);
        return true;
    } catch (const Exception&) {
        Elements.reset();
        ShowErrorFeedback(FormatFeedback("File \"%s\" is not a valid data plugin", FileName));
        return false;
    }
}

std::string ResolveDataPluginPath(const std::string& Path) {
    if (FileExists(Path)) return Path;
    std::string InData = GetDataFolder(0) + ExtractFileName(Path);
    // When neither place has the file, the given path comes back unchanged, so the result may not
    // exist.
    return FileExists(InData) ? InData : Path;
}

} // namespace qv

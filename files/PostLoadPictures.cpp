/*
 * Turns linked pictures into embedded ones and resolves hyperlink addresses against a base
 * address. LoadLinkedPictures goes through the ordinary fields and resolves each picture link.
 * TLinkedPictureRun then finds or downloads the file, LinkedPictureFromFile makes a shape of it,
 * LinkedPlaceShape puts that into the field's result, and DropFieldKeepResult takes the field
 * away. If no shape can be made or placed, the field stays in the document. The run object lives
 * for one call and holds the user's answer and the downloaded files.
 */
#include "files/PostLoadPictures.h"
#include "files/PostLoadShapes.h"

#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/DocGraphic.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Shape.h"
#include "document/UndoSteps.h"
#include "files/SaveCommands.h"
#include "foundation/Files.h"
#include "foundation/Links.h"
#include "foundation/MsgBox.h"
#include "foundation/PNG.h"
#include "platform/Exception.h"
#include "platform/Jpeg.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace qv {

bool LoadLinkedPicturesFromWeb = false;

// One shared set, created on first use. Both callbacks start empty, so test them before calling.
TLinkedPictureServices& LinkedPictureServices() {
    static TLinkedPictureServices Services;
    return Services;
}

namespace {

constexpr uint8_t LinkedIncludePictureType = 67;
constexpr uint8_t LinkedPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// The picture kind of a file by its first bytes: PNG, JPEG, or an enhanced or
// Windows metafile; pkNone for anything else.
uint8_t LinkedPictureKind(const std::string& Head, bool& WindowsMetafile) {
    // Set before any return, so the caller never reads a leftover value.
    WindowsMetafile = false;
    const auto* B = reinterpret_cast<const uint8_t*>(Head.data());
    const size_t N = Head.size();
    // Each test checks N before it looks at the bytes, because a short file gives fewer than the
    // 64 bytes asked for.
    if (N >= 8 && std::memcmp(B, LinkedPngSignature, 8) == 0) return pkPng;
    if ((N >= 10 && (Head.compare(6, 4, "JFIF") == 0 || Head.compare(6, 4, "Exif") == 0)) ||
        (N >= 3 && B[0] == 0xFF && B[1] == 0xD8 && B[2] == 0xFF))
        return pkJpeg;
    if (N >= 44 && B[0] == 1 && B[1] == 0 && B[2] == 0 && B[3] == 0 && Head.compare(40, 4, " EMF") == 0) return pkMetafile;
    // Either the key of a placeable metafile, or a plain header: type 1 or 2, then a header size
    // of 9, as little-endian words.
    if ((N >= 4 && B[0] == 0xD7 && B[1] == 0xCD && B[2] == 0xC6 && B[3] == 0x9A) ||
        (N >= 4 && (B[0] == 1 || B[0] == 2) && B[1] == 0 && B[2] == 9 && B[3] == 0)) {
        WindowsMetafile = true;
        return pkMetafile;
    }
    return pkNone;
}

// A picture shape made from a file, added to the document; nil when the file is
// missing, too large or no picture this program reads.
TShape* LinkedPictureFromFile(TDoc& Doc, const std::string& Path) {
    const int64_t Size = GetFileSizeByName(Path);
    // Checked before the file is opened: empty files are refused, and one of exactly 64 MB still
    // passes.
    if (Size <= 0 || Size > LinkedPictureSizeLimit) return nullptr;
    std::string Head(64, '\0');
    {
        std::FILE* F = std::fopen(Path.c_str(), "rb");
        if (!F) return nullptr;
        // Shrinks Head to the bytes really read, which the length tests in LinkedPictureKind rely
        // on.
        Head.resize(std::fread(Head.data(), 1, Head.size(), F));
        std::fclose(F);
    }
    bool Wmf = false;
    const uint8_t Kind = LinkedPictureKind(Head, Wmf);
    if (Kind == pkNone) return nullptr;
    // Owned here until AddShape takes it over, so every early return or exception below also frees
    // the shape.
    auto Shape = std::make_unique<TShape>(&Doc);
    TDocGraphic& Picture = *Shape->Picture;
    try {
        Picture.StoreData(Path, nullptr, 0);
        Picture.Kind = Kind;
        Picture.FromWindowsMetafile = Wmf;
        Picture.SetUnloaded(false);
        // Still unloaded after the request to load means there is no picture to measure.
        if (Picture.Unloaded) return nullptr;
        TSize Natural{};
        if (Kind == pkPng && Picture.PngImage) Natural = TSize{Picture.PngImage->Width, Picture.PngImage->Height};
        else if (Kind == pkJpeg && Picture.JpegImage) Natural = TSize{Picture.JpegImage->Width(), Picture.JpegImage->Height()};
        else if (Kind == pkMetafile && Picture.Metafile) Natural = Picture.Metafile->SizeInPixels(96, 96);
        if (Natural.Cx <= 0 || Natural.Cy <= 0) return nullptr;
        Shape->Props.ScaleX = Shape->Props.ScaleY = 100;
        // 15 units a pixel is 1440 an inch at 96 pixels per inch: 200 pixels give 3000. The
        // product is formed in 64 bits and capped, since above 143165576 pixels it would overflow
        // 32 bits.
        Shape->Props.GoalWidth = int32_t(std::min<int64_t>(int64_t(Natural.Cx) * 15, INT32_MAX));
        Shape->Props.GoalHeight = int32_t(std::min<int64_t>(int64_t(Natural.Cy) * 15, INT32_MAX));
        Shape->Props.SetProp(spLockAspectRatio, 1);
        // The size has been taken by now, so the picture can be unloaded again when memory is
        // short.
        if (PictureMemoryExceeded()) Picture.SetUnloaded(true);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        return nullptr;
    }
    return Doc.AddShape(std::move(Shape));
}

// The local file a link names; empty when it names none that exists.
std::string LinkedLocalPath(const AnsiString& Link, const TURLComponents& Parts) {
    std::string Path;
    if (Parts.IsFileScheme || Parts.Scheme == "file") {
        // file:///home/a.png reaches us as host "home" and path "a.png".
        if (Parts.Host.empty() || Parts.Host == "localhost") Path = "/" + Parts.Path;
        else Path = "/" + Parts.Host + "/" + Parts.Path;
    } else {
        Path = Link;
    }
    // Done for both kinds of link and before the existence test, so pics\a.png is looked up as
    // pics/a.png.
    std::replace(Path.begin(), Path.end(), '\\', '/');
    return FileExists(Path) ? Path : std::string();
}

bool LinkedIsWebScheme(AnsiString Scheme) {
    // Works on its own copy of the scheme. The cast matters because tolower is undefined for
    // negative char values.
    for (char& C : Scheme) C = char(std::tolower(uint8_t(C)));
    return Scheme == "http" || Scheme == "https";
}

// The shape standing at the start of the field's result; nil when the result does
// not begin with an object.
TShape* LinkedResultShape(TDoc& Doc, const TField& Field) { return Doc.ShapeAtPos(Field.Range.Start); }

// Puts the new shape at the start of the field's result: in place of the result's
// picture or first character, or, when the result is empty, as a new object
// character (so that no text outside the field is replaced).
bool LinkedPlaceShape(TDoc& Doc, const TField& Field, TShape* Shape) {
    TPar* P = Doc.Par(Field.Range.Start.Par);
    if (!P) return false;
    const int32_t Offset = Field.Range.Start.Offset;
    const bool Empty = ComparePos(Field.Range.Start, Field.Range.End) >= 0;
    // A paragraph end mark is never replaced, as that would damage the paragraph. Such a result is
    // handled like an empty one.
    if (!Empty && Offset < P->Length() && !IsParEndTextCode(P->CharAt(Offset))) {
        const int32_t At = P->ContentIndexOf(Offset);
        // A zero byte opens an item of ContentItemSize bytes, while any other byte is a single
        // text character. Deleting the wrong length would put the rest of the content out of step.
        if (P->Content.Data[At] == 0) {
            if (P->Content.Data[At + 1] == icShape)
                if (TShape* Old = RefTarget<TShape>(ItemValueAt(P->Content.Data + At)); Old && Old != Shape)
                    Doc.RemoveShape(Old);
            P->Content.Delete(At, ContentItemSize);
        } else {
            P->Content.Delete(At, 1);
        }
        InsertContentItem(P->Content, At, icShape, Shape->Ref());
    } else {
        // The result is empty: the object goes just before the field's end mark.
        const uint8_t* D = P->Content.Data;
        int32_t At = -1;
        for (int32_t I = 0; I + ContentItemSize <= P->Content.Size;) {
            if (D[I] != 0) {
                // Jumps over a run of text to the next item. The minimum of 1 keeps the loop
                // moving.
                I += std::max(1, FindZeroByte(D + I, P->Content.Size - I));
                continue;
            }
            // The reference is compared too, because other fields may end in the same paragraph.
            if (D[I + 1] == icFieldEnd && ItemValueAt(D + I) == Field.Ref()) {
                At = I;
                break;
            }
            I += ContentItemSize;
        }
        // The end mark is not in the paragraph where the result starts. Nothing has been changed
        // yet, and the caller removes the shape.
        if (At < 0) return false;
        InsertContentItem(P->Content, At, icShape, Shape->Ref());
    }
    P->ContentChanged();
    // Field positions have shifted. LoadLinkedPictures rebuilds the index before it uses the next
    // picture field's range.
    Doc.SetSwitch(dsFieldIndexStale, true);
    return true;
}

class TLinkedPictureRun {
public:
    TLinkedPictureRun(TDoc& Doc, bool MayAsk) : FDoc(Doc), FMayAsk(MayAsk) {}
    // Failed downloads are kept under an empty name and have no file to delete.
    ~TLinkedPictureRun() {
        for (const auto& [Address, File] : FDownloaded)
            if (!File.empty()) std::remove(File.c_str());
    }

    TShape* PictureFor(const AnsiString& Link, const TURLComponents& Parts) {
        if (LinkedIsWebScheme(Parts.Scheme)) return WebPicture(Link, Parts.Host + "/" + Parts.Path);
        const std::string Path = LinkedLocalPath(Link, Parts);
        // The file is looked for first, so the user is not asked about pictures that do not exist.
        if (Path.empty() || !LocalAllowed()) return nullptr;
        return LinkedPictureFromFile(FDoc, Path);
    }

private:
    TDoc& FDoc;
    bool FMayAsk;
    int FLocalAnswer = -1;   // -1 not asked, 0 refused, 1 allowed
    std::map<AnsiString, std::string> FDownloaded;   // address -> file ("" failed)

    bool LocalAllowed() {
        if (FLocalAnswer < 0) {
            // Asked at most once per run, and the answer holds for all later local pictures. When
            // FMayAsk is false the box is skipped and the answer is stored as refused.
            FLocalAnswer = FMayAsk && ShowMessageBox("This document shows pictures that are stored in files on this "
                                                     "computer. Do you want to load these pictures into the document?",
                                                     mkConfirmation, mbsYesNo) == mrYes;
        }
        return FLocalAnswer == 1;
    }

    TShape* WebPicture(const AnsiString& Address, const AnsiString& Shown) {
        if (!LoadLinkedPicturesFromWeb) return nullptr;
        // Failures are remembered as well, so an address is tried once per run. Three fields with
        // the same address cause one download but get three separate shapes.
        auto It = FDownloaded.find(Address);
        if (It == FDownloaded.end()) {
            std::string File = MakeTempFileName(".tmp");
            bool Done = false;
            const auto& Download = LinkedPictureServices().Download;
            if (!File.empty() && Download) {
                const bool Progress = !SaveServices().BatchConversionActive && !ProgressSuppressed();
                if (Progress) BeginProgress(100, "Retrieving \"" + Shown + "\" ...");
                Done = Download(Address, File, LinkedPictureSizeLimit);
                if (Progress) EndProgress(Done);
            }
            // Removes whatever a failed download left behind. The cleared name then marks the
            // address as failed.
            if (!Done && !File.empty()) {
                std::remove(File.c_str());
                File.clear();
            }
            It = FDownloaded.emplace(Address, File).first;
        }
        return It->second.empty() ? nullptr : LinkedPictureFromFile(FDoc, It->second);
    }
};

} // namespace

void DropFieldKeepResult(TDoc& Doc, TField* Field) {
    if (!Field) return;
    auto Step = TInsDelFieldOperation::Removal(Doc, Field);
    // Swap carries out the removal. The step is destroyed on return instead of being kept for
    // undo, so don't use Field after this call.
    Step->Swap();
}

void LoadLinkedPictures(TDoc& Doc, bool MayAsk) {
    TStateSwitchGuard NoSpellRestart(Doc, dsNoBackgroundSpelling, true);
    const auto& BaseService = LinkedPictureServices().BaseAddress;
    const AnsiString Base = BaseService ? BaseService() : AnsiString();
    TLinkedPictureRun Run(Doc, MayAsk);
    // The pointers are collected first because DropFieldKeepResult takes fields out of the
    // document during the loop.
    std::vector<TField*> Fields;
    for (const auto& F : Doc.Fields)
        if (F->Kind == fkField) Fields.push_back(F.get());
    for (auto It = Fields.rbegin(); It != Fields.rend(); ++It) {
        TField* Field = *It;
        if (Field->FieldType == ftHyperlink) {
            if (Base.empty()) continue;
            AnsiString Address, Bookmark;
            WideString Tooltip;
            ParseHyperlinkFieldCode(Field->CodeText, Address, Bookmark, &Tooltip);
            // A link with only a bookmark points inside the document and must not get a base
            // address.
            if (Address.empty()) continue;
            TURLComponents Parts;
            Field->CodeText = BuildHyperlinkFieldCode(ResolveUrl(Base, Address, Parts), Bookmark, Tooltip);
            continue;
        }
        if (Field->FieldType != LinkedIncludePictureType) continue;
        Doc.RebuildFieldIndex();
        TShape* Shown = LinkedResultShape(Doc, *Field);
        // The document already holds a real picture, so that one is kept and no file is read. A
        // blank placeholder goes on to be replaced.
        if (Shown && Shown->Picture && !PictureIsBlank(*Shown->Picture)) {
            DropFieldKeepResult(Doc, Field);
            continue;
        }
        AnsiString Link;
        // The link is the first argument that does not start with a backslash; switches are passed
        // over.
        for (const WideString& Arg : SplitFieldCode(Field->CodeText))
            if (!Arg.empty() && Arg.front() != u'\\') {
                Link = WideToAnsi(Arg);
                break;
            }
        if (Link.empty()) continue;
        TURLComponents Parts;
        const AnsiString Resolved = ResolveUrl(Base, Link, Parts);
        // Written before loading, so a field that stays keeps the resolved address. Its switches
        // are dropped.
        Field->CodeText = u"INCLUDEPICTURE \"" + EscapeFieldArg(AnsiToWide(Resolved)) + u"\"";
        TShape* Made = Run.PictureFor(Resolved, Parts);
        if (!Made) continue;
        if (!LinkedPlaceShape(Doc, *Field, Made)) {
            // The shape already belongs to the document and would otherwise stay there without a
            // place in the text.
            Doc.RemoveShape(Made);
            continue;
        }
        DropFieldKeepResult(Doc, Field);
    }
    Doc.SetSwitch(dsFieldIndexStale, true);
}

} // namespace qv

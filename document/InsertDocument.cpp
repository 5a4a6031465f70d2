// Content that arrives as a whole document (a pasted fragment, an inserted file,
// a clip) is read into a headless scratch document first and then poured into
// this one: its styles merged, its sections, lists, fields, rows and shapes handed
// over, its main text turned into one multi-paragraph stream and its note and
// header/footer stories inserted into their stories. Pictures from files become
// picture shapes, recognised by their signature, sized in twips and fitted to the
// text area; the colour reduction turns selected pictures into palette PNGs.
#include "document/Doc.h"
#include "document/DocGraphic.h"
#include "document/Editing.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/PasteData.h"
#include "document/Sections.h"
#include "document/Shape.h"
#include "document/ShapeSteps.h"
#include "document/Styles.h"
#include "document/TableRow.h"
#include "document/UndoSteps.h"
#include "files/DocFormats.h"
#include "foundation/Memory.h"
#include "foundation/PNG.h"
#include "foundation/Quantizer.h"
#include "platform/Gif.h"
#include "platform/Jpeg.h"
#include "platform/Metafile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qv {

namespace {

// The file's bytes, at most Limit of them.
std::string InsReadFile(const std::string& Path, bool& Ok, size_t Limit = std::string::npos) {
    std::ifstream In(Path, std::ios::binary);
    Ok = bool(In);
    if (!Ok) return {};
    if (Limit != std::string::npos) {
        std::string Head(Limit, '\0');
        In.read(Head.data(), std::streamsize(Limit));
        Head.resize(size_t(In.gcount()));
        return Head;
    }
    std::ostringstream Buffer;
    Buffer << In.rdbuf();
    return Buffer.str();
}

bool InsFileExists(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    return bool(In);
}

std::string InsLowerExtension(const std::string& Path) {
    const size_t Slash = Path.find_last_of('/');
    const size_t Dot = Path.find_last_of('.');
    if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return {};
    std::string Ext = Path.substr(Dot + 1);
    for (char& C : Ext)
        if (C >= 'A' && C <= 'Z') C = char(C - 'A' + 'a');
    return Ext;
}

uint8_t InsRecognise(const std::string& Bytes, const std::string& Path) {
    const auto* B = reinterpret_cast<const uint8_t*>(Bytes.data());
    const size_t N = std::min<size_t>(Bytes.size(), 24);
    if (N >= 8 && std::equal(PNGSignature, PNGSignature + 8, B)) return pfkPng;
    if (N >= 3 && B[0] == 'G' && B[1] == 'I' && B[2] == 'F') return pfkGif;
    if (N >= 10 && (std::equal(B + 6, B + 10, reinterpret_cast<const uint8_t*>("JFIF")) ||
                    std::equal(B + 6, B + 10, reinterpret_cast<const uint8_t*>("Exif"))))
        return pfkJpeg;
    if (N >= 4 && B[0] == 0xFF && B[1] == 0xD8 && B[2] == 0xFF && (B[3] == 0xDB || B[3] == 0xEE)) return pfkJpeg;
    return PictureKindOfExtension(Path);
}

// Reading a picture failed in a way that ends the whole load.
struct TPictureLoadStop {};

void InsSetNaturalSize(TShape& Shape, int32_t Width, int32_t Height) {
    Shape.Props.GoalWidth = int32_t(std::min<int64_t>(int64_t(Width) * 15, INT32_MAX));
    Shape.Props.GoalHeight = int32_t(std::min<int64_t>(int64_t(Height) * 15, INT32_MAX));
}

} // namespace

uint8_t PictureKindOfExtension(const std::string& Path) {
    const std::string Ext = InsLowerExtension(Path);
    if (Ext == "bmp" || Ext == "dib") return pfkBmp;
    if (Ext == "emf") return pfkEmf;
    if (Ext == "wmf") return pfkWmf;
    if (Ext == "jpg" || Ext == "jpeg" || Ext == "jpe" || Ext == "jfif") return pfkJpeg;
    if (Ext == "gif") return pfkGif;
    if (Ext == "png") return pfkPng;
    return pfkNotPicture;
}

bool SetPictureFromBitmap(TShape& Shape, TDib Bitmap) {
    if (Bitmap.Empty()) return false;
    // Pictures of few colours are kept as palette images.
    if (Bitmap.BitsPerPixel > 8) ReduceBitmapToPalette(Bitmap);
    TPNGImage Png;
    Png = Bitmap;
    TMemory Bytes;
    Png.SaveToStream(Bytes);
    TDocGraphic& G = *Shape.Picture;
    G.StoreData({}, Bytes.Data, Bytes.Size);
    G.Kind = pkPng;
    InsSetNaturalSize(Shape, Bitmap.Width, Bitmap.Height);
    return true;
}

namespace {

// One attempt of a picture kind on the file's bytes.
bool InsLoadPictureBytes(TShape& Shape, uint8_t Kind, const std::string& Path, const std::string& Bytes) {
    TDocGraphic& G = *Shape.Picture;
    switch (Kind) {
    case pfkBmp: {
        const std::string Dib = BmpFileToPackedDib(Bytes);
        if (Dib.empty()) return false;
        HBITMAP Bitmap = PackedDibToBitmap(reinterpret_cast<const uint8_t*>(Dib.data()), Dib.size());
        if (!Bitmap) throw TPictureLoadStop{};
        return SetPictureFromBitmap(Shape, GdiBitmapToDib(*Bitmap));
    }
    case pfkJpeg: {
        TDib Decoded;
        try {
            DecodeJpeg(Bytes.data(), Bytes.size(), Decoded);
        } catch (const Exception&) {
            return false;
        }
        if (Decoded.Width <= 0) return false;
        G.StoreData(Path, nullptr, 0);
        G.Kind = pkJpeg;
        InsSetNaturalSize(Shape, Decoded.Width, Decoded.Height);
        return true;
    }
    case pfkGif: {
        TDib Decoded;
        try {
            DecodeGif(Bytes.data(), Bytes.size(), Decoded);
        } catch (const Exception&) {
            throw TPictureLoadStop{};
        }
        if (Decoded.Width <= 0) return false;
        if (Decoded.HasAlpha) Decoded.FlattenAlphaOnWhite();
        return SetPictureFromBitmap(Shape, std::move(Decoded));
    }
    case pfkPng: {
        try {
            TPNGImage Png;
            Png.LoadFromStream(Bytes.data(), Bytes.size());
            if (Png.Width <= 0) return false;
            G.StoreData(Path, nullptr, 0);
            G.Kind = pkPng;
            InsSetNaturalSize(Shape, Png.Width, Png.Height);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    case pfkEmf:
    case pfkWmf: {
        TMetafile Meta(Bytes.data(), Bytes.size());
        if (!Meta.IsValid()) return false;
        const TSize Pixels = Meta.SizeInPixels(96, 96);
        G.StoreData(Path, nullptr, 0);
        G.Kind = pkMetafile;
        G.FromWindowsMetafile = Meta.Kind() == TMetafile::mkWmf;
        InsSetNaturalSize(Shape, Pixels.Cx, Pixels.Cy);
        return true;
    }
    default: return false;
    }
}

} // namespace

bool LoadPictureAs(TShape& Shape, uint8_t Kind, const std::string& Path, int32_t Flags) {
    (void)Flags;
    bool Ok = false;
    const std::string Bytes = InsReadFile(Path, Ok);
    return Ok && !Bytes.empty() && InsLoadPictureBytes(Shape, Kind, Path, Bytes);
}

bool LoadPicture(TShape& Shape, uint8_t Kind, const std::string& Path, int32_t Flags) {
    // Read once: every attempt below works on the same bytes.
    bool Ok = false;
    const std::string Bytes = InsReadFile(Path, Ok);
    if (!Ok || Bytes.empty()) return false;
    if (Flags & pcfLinked) {
        if (Bytes.size() >= 24 && std::equal(PNGSignature, PNGSignature + 8, reinterpret_cast<const uint8_t*>(Bytes.data()))) {
            // Taken as it is: only the size comes from the header. The picture
            // keeps a copy of its own, so the user's file is never touched.
            auto Be32 = [&Bytes](size_t At) {
                return int32_t((uint32_t(uint8_t(Bytes[At])) << 24) | (uint32_t(uint8_t(Bytes[At + 1])) << 16) |
                               (uint32_t(uint8_t(Bytes[At + 2])) << 8) | uint32_t(uint8_t(Bytes[At + 3])));
            };
            const int32_t W = Be32(16), H = Be32(20);
            if (W <= 0 || H <= 0) return false;
            Shape.Picture->StoreData(Path, nullptr, 0);
            Shape.Picture->Kind = pkPng;
            InsSetNaturalSize(Shape, std::min(W, 1 << 20), std::min(H, 1 << 20));
            return true;
        }
    }
    if (Kind <= pfkPng && InsLoadPictureBytes(Shape, Kind, Path, Bytes)) return true;
    for (uint8_t Other = 0; Other <= pfkPng; ++Other)
        if (Other != Kind && InsLoadPictureBytes(Shape, Other, Path, Bytes)) return true;
    return false;
}

void FitPictureToArea(TShape& Shape, int32_t Width, int32_t Height) {
    auto Percent = [](int32_t Area, int32_t Natural) -> int32_t {
        if (Natural <= 0) return 100;
        return int32_t(std::lround(double(Area) * 100.0 / double(Natural)));
    };
    int32_t Scale = std::min({100, Percent(Width, Shape.Props.GoalWidth), Percent(Height, Shape.Props.GoalHeight)});
    Scale = std::max(Scale, 1);
    Shape.Props.ScaleX = Scale;
    Shape.Props.ScaleY = Scale;
}

TShape* TDoc::CreatePictureFromFile(const std::string& Path, uint8_t Kind, int32_t Flags) {
    if (!InsFileExists(Path)) {
        if (!(Flags & pcfNoMessages)) ShowInfoBox("Cannot open file \"" + Path + "\".");
        return nullptr;
    }
    auto Shape = std::make_unique<TShape>(this);
    if (Kind == pfkRecognise || Kind == pfkRecognise2) {
        bool Ok = false;
        Kind = InsRecognise(InsReadFile(Path, Ok, 24), Path);
    }
    bool Loaded = false;
    try {
        Loaded = LoadPicture(*Shape, Kind, Path, Flags);
    } catch (...) {
        Loaded = false;
    }
    if (!Loaded) {
        if (!(Flags & pcfNoMessages)) ShowInfoBox("Error opening picture \"" + Path + "\".");
        return nullptr;
    }
    if (!(Flags & pcfNoLockAspect)) Shape->Props.SetProp(spLockAspectRatio, 1);
    TShape* Added = AddShape(std::move(Shape));
    if ((Flags & pcfLinked) && Added->Picture->Kind == pkJpeg) Added->Picture->SetUnloaded(true);
    return Added;
}

TSize TDoc::GetTextAreaSize() {
    TPageParams Page{};
    GetCaretPageParams(Page);
    int32_t Height = Page.PageHeight - Page.TopMargin - Page.BottomMargin;
    int32_t Width = Page.PageWidth - Page.LeftMargin - Page.RightMargin;
    if (TPar* P = Par(Caret.Par)) {
        const bool DropCap = P->Flags & pflDropCap;
        const size_t LineIndex = DropCap ? 1 : 0;
        // A laid-out line knows the width its box gives it (a cell or the column).
        if (!(ViewMode == 2 && !IsTablePar(Caret.Par)) && P->Lines.size() > LineIndex && P->Lines[LineIndex]->Box) {
            const int32_t Inner = P->Lines[LineIndex]->RightLimit;
            if (Inner > 0) Width = Inner;
        }
    }
    return TSize{std::max(Width, 1), std::max(Height, 1)};
}

// ---------------------------------------------------------------------------
// Pouring a document in

namespace {

// Writes paragraph content with the styles of the source mapped to the target's.
void InsAppendContent(TMemory& Stream, const TPar& P, int32_t Length, const std::vector<int32_t>& StyleMap) {
    const uint8_t* D = P.Content.Data;
    const int32_t Start = Stream.Size;
    Stream.Append(D, Length);
    uint8_t* W = Stream.Data + Start;
    for (int32_t I = 0; I + ContentItemSize <= Length;) {
        if (W[I] != 0) {
            ++I;
            continue;
        }
        if (W[I + 1] == csCharStyle) {
            const int32_t V = ItemValueAt(W + I);
            int32_t Mapped = V;
            if (V >= 0 && V < int32_t(StyleMap.size())) Mapped = StyleMap[size_t(V)] >= 0 ? StyleMap[size_t(V)] : -1;
            for (int K = 0; K < 4; ++K) W[I + 2 + K] = uint8_t((uint32_t(Mapped) >> (8 * K)) & 0xFF);
        }
        I += ContentItemSize;
    }
}

template <class T>
void InsMoveAll(std::vector<std::unique_ptr<T>>& From, std::vector<std::unique_ptr<T>>& To) {
    for (auto& Item : From) To.push_back(std::move(Item));
    From.clear();
}

// Moves the one item from the source's owners to ours; false when the source
// does not own it.
template <class T>
bool InsTakeItem(std::vector<std::unique_ptr<T>>& From, std::vector<std::unique_ptr<T>>& To, const T* Item) {
    auto It = std::find_if(From.begin(), From.end(), [Item](const auto& P) { return P.get() == Item; });
    if (It == From.end()) return false;
    To.push_back(std::move(*It));
    From.erase(It);
    return true;
}

// The style of a list that matches a source style: by name, else by display name.
int32_t InsMatchingStyle(const TStyleList& List, const TStyle& Style) {
    const int32_t T = List.IndexOfName(Style.Name);
    return T >= 0 ? T : List.IndexOfDisplayName(Style.DisplayName);
}

// Whole paragraphs of a story as a stream with their formats.
int32_t InsStoryStream(TDoc& Source, int32_t Story, const std::vector<int32_t>& StyleMap, TMemory& Stream) {
    const int32_t First = Source.FirstParOfStory(Story);
    const int32_t Count = Source.StoryParCounts[size_t(Story)];
    TParFormat Last = DefaultParFormat;
    for (int32_t I = 0; I < Count; ++I) {
        TPar& P = *Source.Pars[size_t(First + I)];
        P.Normalize();
        InsAppendContent(Stream, P, P.Content.Size, StyleMap);
        Stream.AppendByte(StreamParEnd);
        TParFormat F = P.ParFormat;
        const int32_t S = GetParFormatField(F, paStyle);
        if (S >= 0 && S < int32_t(StyleMap.size()) && StyleMap[size_t(S)] >= 0) SetParFormatField(F, paStyle, StyleMap[size_t(S)]);
        if (!ParFormatsEqual(F, Last)) {
            Stream.AppendByte(StreamParFormat);
            Stream.Append(F.Bytes, ParFormatSize);
            Last = F;
        }
    }
    return Count;
}

} // namespace

void TDoc::InsertStoryParagraphs(const TMemory& Stream, int32_t ParBreaks, int32_t Story) {
    if (Stream.Size == 0 || ParBreaks <= 0) return;
    const TDocPos SavedCaret = Caret;
    const TCharFormat SavedFormat = SelectionCharFormat;
    TStateSwitchGuard Inserting(*this, dsInsertingStory, true);
    TStateSwitchGuard NoReorder(*this, dsNoNoteReordering, true);
    TDocPos Start;
    MakePos(std::min(FirstParOfStory(Story), ParCount() - 1), 0, Start);
    UpdateTypingFormats(Start, true);
    InsertWholeParagraphs(Stream, ParBreaks, Story, FirstParOfStory(Story));
    Caret = SavedCaret;
    SelectionCharFormat = SavedFormat;
}

void TDoc::BuildStreamFromDocument(TDoc& Source, int32_t WholePars, TMemory& Stream) {
    Stream.Clear();
    const int32_t MainCount = Source.StoryParCounts[stMain];
    WholePars = std::clamp(WholePars, 0, MainCount);
    if (WholePars == 0 && Source.ParLength(0) <= 1) return;

    if (Source.FormatId == dfText) {
        // Plain text: lines with CR LF, special codes as their characters.
        auto TextOf = [&Source](int32_t I, bool WithoutMark) {
            std::string Out;
            const TPar& P = *Source.Pars[size_t(I)];
            const int32_t N = WithoutMark && P.Length() > 0 && IsParEndTextCode(P.CharAt(P.Length() - 1)) ? P.Length() - 1 : P.Length();
            for (int32_t K = 0; K < N; ++K) {
                const uint8_t C = P.CharAt(K);
                switch (C) {
                case tcColumnBreak: Out += char(15); break;
                case tcPageBreak: Out += char(12); break;
                case tcLineBreak: Out += char(11); break;
                case tcTab: Out += char(9); break;
                case tcNoBreakSpace: Out += char(160); break;
                case tcNoBreakHyphen: Out += char(16); break;
                case tcEmDash: Out += char(151); break;
                case tcEnDash: Out += char(150); break;
                case tcSoftHyphen: Out += char(31); break;
                case tcEnSpace:
                case tcEmSpace:
                case tcQuarterEmSpace: Out += ' '; break;
                default:
                    if (C >= 32) Out += char(C);
                    break;
                }
            }
            return Out;
        };
        std::string Text;
        for (int32_t I = 0; I < WholePars; ++I) Text += TextOf(I, true) + "\r\n";
        if (WholePars < MainCount) Text += TextOf(WholePars, true);
        Stream.AppendText(Text);
        return;
    }

    // Styles: each source style finds its target by name, else by display name.
    std::vector<int32_t> StyleMap(size_t(Source.Styles->Count()), -1);
    const bool TakeStyles = WholePars > 0 || MainCount > 1;
    const int32_t LastToTake = WholePars < MainCount ? WholePars : WholePars - 1;
    if (TakeStyles) {
        std::vector<bool> Used(StyleMap.size(), false);
        for (int32_t I = 0; I <= LastToTake && I < MainCount; ++I) {
            if (I == 0 && WholePars == 0) break;
            const int32_t S = GetParFormatField(Source.Pars[size_t(I)]->ParFormat, paStyle);
            if (S >= 0 && S < int32_t(Used.size())) Used[size_t(S)] = true;
        }
        for (int32_t S = 0; S < Source.Styles->Count(); ++S) {
            const TStyle* Style = Source.Styles->At(S);
            if (Style) StyleMap[size_t(S)] = InsMatchingStyle(*Styles, *Style);
        }
        TImportStylesInfo Import(Source.Styles.get());
        Import.Mode = 1;
        Import.RequestedOnly = 1;
        for (size_t S = 0; S < Used.size(); ++S)
            if (Used[S] && StyleMap[S] < 0) Import.Requested.push_back(int32_t(S));
        if (!Import.Requested.empty()) {
            auto Copy = std::make_unique<TStyleList>(this);
            Copy->AssignStyles(*Styles);
            if (Copy->ImportStyles(Import, false) && (!Import.Added.empty() || !Import.Replaced.empty())) {
                for (int32_t S : Import.Requested) StyleMap[size_t(S)] = InsMatchingStyle(*Copy, *Source.Styles->At(S));
                auto Info = std::make_unique<TFormatStyleListInfo>();
                Info->NewStyles = std::move(Copy);
                // Lists that the new styles carry come over with them.
                for (const auto& Item : Info->NewStyles->Items)
                    if (TAutoList* L = Item->List()) InsTakeItem(Source.Lists, Lists, L);
                ApplyStyleListInfo(nullptr, nullptr, std::move(Info));
            }
        }
        // Sections ended by the paragraphs taken belong to this document now. They
        // go before its last section, which ends the text without a break: until
        // their breaks are in (a replace deletes first) they hold no paragraph,
        // and the last section stays the one that ends the text.
        for (int32_t I = 0; I < WholePars; ++I)
            if (TSection* S = Source.Pars[size_t(I)]->SectionBreak())
                if (InsTakeItem(Source.Sections, Sections, S)) {
                    S->Doc = this;
                    // Mirrored margins, facing pages and the place of endnotes hold
                    // for the whole document, as when it is opened: a section from
                    // another document takes this one's.
                    const TSection& First = *Sections.front();
                    S->PageParams.MirrorMargins = First.PageParams.MirrorMargins;
                    S->PageParams.FacingPages = First.PageParams.FacingPages;
                    S->EndnoteSettings.Placement = First.EndnoteSettings.Placement;
                    if (Sections.size() >= 2) std::rotate(Sections.end() - 2, Sections.end() - 1, Sections.end());
                }
        // An empty target takes the page of a document written as whole sections.
        const bool TargetEmpty = (StoryParCounts[stMain] == 1 && ParLength(0) <= 1) ||
                                 (HasSingleSelection() && RangesEqual(*Selection->GetRange(0), GetMainTextRange()));
        if (!EditedHeaderFooter && TargetEmpty && !Source.Sections.empty() && Source.Sections.back()->FullSection &&
            !Sections.empty()) {
            const TSection& From = *Source.Sections.back();
            const TDocRange Main = GetMainTextRange();
            FormatSectionFormat(Main, From.SectFormat);
            ChangePageParams(From.PageParams, 0, StoryParCounts[stMain] - 1);
            ChangeSectionHeaders(Sections.front().get(), From.HeaderFooters);
            FormatNotes(Main, From.FootnoteSettings, From.EndnoteSettings, Source.FootnoteRefFormat, Source.EndnoteRefFormat);
        }
    }

    const size_t ListsBefore = Lists.size();
    // Shapes, fields and table rows now live here; the lists the text uses come
    // along when this document does not know them (recorded below, so that undo
    // takes them out again).
    for (auto& Shape : Source.Shapes) Shape->Doc = this;
    const size_t ShapesBefore = Shapes.size();
    InsMoveAll(Source.Shapes, Shapes);
    if (Shapes.size() > ShapesBefore) {
        std::vector<TShape*> Imported;
        for (size_t I = ShapesBefore; I < Shapes.size(); ++I) Imported.push_back(Shapes[I].get());
        // The shapes are in already: the step is recorded, not applied.
        ReserveSubOperation();
        AddSubOperation(std::make_unique<TImportShapesOperation>(*this, std::move(Imported)));
    }
    Source.ShapeSelection.clear();
    InsMoveAll(Source.Fields, Fields);
    InsMoveAll(Source.TableRows, TableRows);
    Source.SetSwitch(dsFieldIndexStale, true);
    SetSwitch(dsFieldIndexStale, true);
    NewlyImportedLists.clear();

    // The stream: the default format, the whole paragraphs, the partial last one.
    AppendCharFormatItems(Stream, DefaultCharFormat);
    TParFormat Last = DefaultParFormat;
    for (int32_t I = 0; I < WholePars || (I == WholePars && I < MainCount); ++I) {
        TPar& P = *Source.Pars[size_t(I)];
        P.Normalize();
        TParFormat F = P.ParFormat;
        const int32_t S = GetParFormatField(F, paStyle);
        const TStyle* Target = nullptr;
        if (S >= 0 && S < int32_t(StyleMap.size()) && StyleMap[size_t(S)] >= 0) {
            SetParFormatField(F, paStyle, StyleMap[size_t(S)]);
            Target = Styles->At(StyleMap[size_t(S)]);
        }
        if (Target && Target->List()) {
            SetParFormatField(F, paList, Target->List()->Ref());
        } else if (TAutoList* L = P.List()) {
            if (InsTakeItem(Source.Lists, Lists, L)) NewlyImportedLists.push_back(L);
        }
        if (I == WholePars) {
            // The partial last paragraph, without its mark.
            const bool Marked = P.Length() > 0 && IsParEndTextCode(P.CharAt(P.Length() - 1));
            const int32_t Length = Marked ? P.ContentIndexOf(P.Length() - 1) : P.Content.Size;
            InsAppendContent(Stream, P, Length, StyleMap);
            // Field marks after the mark (a field that ends with its paragraph, as a
            // bookmark copied up to a cell's end does) come without it: left
            // behind, the field would start in the text and never end.
            const uint8_t* D = P.Content.Data;
            for (int32_t K = Marked ? Length + (D[Length] == 0 ? ContentItemSize : 1) : P.Content.Size;
                 K + ContentItemSize <= P.Content.Size && D[K] == 0; K += ContentItemSize)
                if (IsFieldMarkCode(D[K + 1])) Stream.Append(D + K, ContentItemSize);
            break;
        }
        InsAppendContent(Stream, P, P.Content.Size, StyleMap);
        Stream.AppendByte(StreamParEnd);
        if (!ParFormatsEqual(F, Last)) {
            Stream.AppendByte(StreamParFormat);
            Stream.Append(F.Bytes, ParFormatSize);
            Last = F;
        }
    }

    if (Lists.size() > ListsBefore) {
        std::vector<TAutoList*> Imported;
        for (size_t I = ListsBefore; I < Lists.size(); ++I) Imported.push_back(Lists[I].get());
        // The lists are in already: the step is recorded, not applied.
        ReserveSubOperation();
        AddSubOperation(std::make_unique<TImportListsOperation>(*this, std::move(Imported)));
    }

    // Note bodies and header/footer stories go straight into their stories.
    for (int32_t Story : {int32_t(stFootnotes), int32_t(stEndnotes), int32_t(stHeadersFooters)}) {
        if (Source.StoryParCounts[size_t(Story)] == 0) continue;
        TMemory StoryStream;
        const int32_t Count = InsStoryStream(Source, Story, StyleMap, StoryStream);
        InsertStoryParagraphs(StoryStream, Count, Story);
    }
    SetSwitch(dsFieldIndexStale, true);
}

// ---------------------------------------------------------------------------
// Colour reduction of pictures

void TDoc::ReducePictureColours(int32_t K) {
    const int32_t Limit = 1 << std::clamp(K + 1, 1, 8);
    RecordShapeSelection();
    std::vector<TShape*> Pictures;
    CollectSelectedObjects(&Pictures, nullptr, 0);
    std::vector<TShape*> ToDo;
    for (TShape* S : Pictures)
        if (S && S->Picture && S->Picture->Kind != pkNone && S->Picture->ColorCount() > Limit) ToDo.push_back(S);
    const bool Progress = !ToDo.empty() && !ProgressSuppressed();
    for (size_t I = 0; I < ToDo.size(); ++I) {
        TShape& Shape = *ToDo[I];
        if (Progress)
            BeginProgress(100, ToDo.size() == 1 ? std::string("Processing image ...")
                                                : "Processing image " + std::to_string(I + 1) + " of " +
                                                      std::to_string(ToDo.size()) + " ...");
        TDib Bitmap = Shape.Picture->GetBitmap();
        if (Bitmap.Empty()) continue;
        TDib Reduced = ReduceBitmapColors(Bitmap, K);
        auto Temp = std::make_unique<TShape>(this);
        if (!SetPictureFromBitmap(*Temp, std::move(Reduced))) continue;
        std::unique_ptr<TDocGraphic> NewPicture = std::move(Temp->Picture);
        NewPicture->Shape = &Shape;
        NewPicture->ColorCountCache = Limit;
        const int32_t ParIndex = Shape.AnchorPar ? Shape.AnchorPar->Index : 0;
        TSubOperation::Perform(std::make_unique<TChangeShapeGraphicOperation>(*this, &Shape, std::move(NewPicture), ParIndex));
        if (PictureMemoryExceeded()) Shape.Picture->SetUnloaded(true);
    }
    if (Progress) EndProgress(true);
    RecordShapeSelection();
    SetSwitch(dsKeepShapeSelection, true);
}

} // namespace qv

// E-book chapters: one XHTML 1.1 file per chapter, with the classes of the style
// sheet, tables, pictures, symbol glyphs, anchors, links and notes.
#include "formats/EbookInternal.h"

#include "document/BorderSets.h"
#include "document/ContentStream.h"
#include "document/Doc.h"
#include "document/DocGraphic.h"
#include "document/Fields.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "document/Services.h"
#include "document/Shape.h"
#include "document/TableRow.h"
#include "files/DocWriter.h"
#include "files/HtmlWriter.h"
#include "foundation/Colors.h"
#include "foundation/Locale.h"
#include "foundation/Options.h"
#include "foundation/FontManager.h"
#include "foundation/ServiceBitmap.h"
#include "platform/Dib.h"
#include "platform/Exception.h"
#include "platform/Jpeg.h"
#include "platform/Locale.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

namespace qv {
namespace ebook {

namespace {

// Expands a printf pattern holding one integer. The result is cut at 95 characters, so patterns
// must stay short, as the cell attributes in WriteTable are.
std::string EcFormat(const char* Pattern, int32_t A) {
    char Buffer[96];
    std::snprintf(Buffer, sizeof Buffer, Pattern, A);
    return Buffer;
}

// Converts a table cell's border line into the record that the CSS helpers for paragraph borders
// take. Style 0 becomes type 255, the value WriteParagraphs also tests for when it checks whether
// an inside line exists.
TBorderRecord EcBorder(const TBorderLine& L) {
    TBorderRecord R;
    R.Width = L.Width;
    R.Type = L.Style == 0 ? 255 : L.Style;
    R.Color = L.Color;
    return R;
}

// Returns the position of a style in the list, adding it when it is new. Trailing semicolons are
// cut first, so "border:none" and "border:none;" share one entry. Entries are appended and not
// moved, because the index goes straight into class names such as td3 or hr0.
int32_t EcStyleIndex(std::vector<std::string>& List, std::string Style) {
    while (!Style.empty() && Style.back() == ';') Style.pop_back();
    const auto It = std::find(List.begin(), List.end(), Style);
    if (It != List.end()) return int32_t(It - List.begin());
    List.push_back(Style);
    return int32_t(List.size() - 1);
}

} // namespace

WideString TEbookWriter::Utf8ToWideRaw(const std::string& S) { return Utf8ToWide(S); }

// Gives the visible number of a note reference as UTF-8. With option bit 0x800 the number comes
// from NoteNumbers; a reference missing there, or the bit being off, falls back to the text stored
// in the field. A null reference gives an empty string.
std::string TEbookWriter::NumberText(const TField* Ref) const {
    if (!Ref) return {};
    if (qv::Options.LoadSave.Flags & 0x800) {
        const auto It = NoteNumbers.find(Ref);
        if (It != NoteNumbers.end()) return std::to_string(It->second);
    }
    return WideToUtf8(CodePageToWide(Ref->NoteNumberText, 1252));
}

// Builds the chapter in Lines, saves it and returns its size in bytes. The state set here
// (CurChapter, PictureChapter, CoverChapter) steers the paragraph, link and picture methods called
// below, so it must be in place before the body is written.
int64_t TEbookWriter::WriteChapterFile(size_t Index) {
    CurChapter = Index;
    const TChapter& C = Chapters[Index];
    const int32_t First = C.First, Last = ChapterLast(Index);
    PictureChapter = C.Picture;
    CoverChapter = false;
    // The chapter counts as the cover when the cover picture's paragraph opens it, or comes second
    // after a hidden one: with First 10 and CoverPar 11, paragraph 10 must be hidden. A cover
    // picture inside a table does not qualify.
    if (Cover && !InTable(CoverPar)) {
        const bool Starts = First == CoverPar || (First + 1 == CoverPar && IsHidden(First));
        CoverChapter = Starts && int32_t(Index) == CoverPageChapter;
    }
    // These members are shared with the methods that write the body. Anchors left over from
    // another chapter would otherwise land in this file and break the links to them.
    Lines.clear();
    Line.clear();
    PendingAnchors.clear();
    ParsWritten = 0;
    Lines.push_back("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    Lines.push_back("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" \"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">");
    Lines.push_back("<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"" + Language + "\">");
    Lines.push_back("<head>");
    Lines.push_back("<meta http-equiv=\"Content-Type\" content=\"application/xhtml+xml; charset=utf-8\"/>");
    Lines.push_back("<meta name=\"Generator\" content=\"Quenvale Word Processor " + EbookGeneratorVersion + "\"/>");
    Lines.push_back(std::string("<link rel=\"stylesheet\" type=\"text/css\" href=\"") + (CoverChapter ? "cover.css" : "style.css") +
                    "\"/>");
    Lines.push_back("<title>" + EscapeXmlText(C.Title) + "</title>");
    Lines.push_back("</head>");
    Lines.push_back("<body>");
    // The chapter is cut into tables and the stretches of text between them. With a table in
    // paragraphs 3 to 6 of 0 to 8, the calls are WriteParagraphs(0, 2), WriteTable(3, 8), which
    // returns 7, and WriteParagraphs(7, 8).
    for (int32_t P = First; P <= Last;) {
        if (InTable(P)) {
            P = WriteTable(P, Last);
            continue;
        }
        int32_t E = P;
        while (E < Last && !InTable(E + 1)) ++E;
        WriteParagraphs(P, E);
        P = E + 1;
    }
    // Anchors of hidden paragraphs wait for the next text paragraph. If none followed, they get a
    // paragraph of their own here, so links to them still find a target.
    if (!PendingAnchors.empty()) {
        std::string A;
        for (const std::string& Id : PendingAnchors) A += "<a id=\"" + Id + "\"></a>";
        Lines.push_back("<p>" + A + "</p>");
        PendingAnchors.clear();
    } else if (ParsWritten == 0) {
        // XHTML 1.1 requires at least one block element in the body, so a chapter without output
        // gets an empty paragraph.
        Lines.push_back("<p></p>");
    }
    Lines.push_back("</body>");
    Lines.push_back("</html>");
    // The size returned counts the UTF-8 bytes including the CR LF added to each line.
    std::string Text;
    for (const std::string& L : Lines) Text += L + "\r\n";
    SaveText(Ops + C.Name, Text);
    return int64_t(Text.size());
}

// Writes a run of paragraphs that holds no table boundary: body text between tables, or the
// content of one cell. Boxes nest in a fixed order, with the border outside, then shading, then
// lists and the paragraph element, and are closed in reverse. CurPar and CurKind are set for each
// paragraph because the text, field and picture methods read them.
void TEbookWriter::WriteParagraphs(int32_t First, int32_t Last) {
    for (int32_t P = First; P <= Last; ++P) {
        TPar& Par = *Doc.Pars[size_t(P)];
        const TParFormat& PF = Par.ParFormat;
        CurPar = P;
        CurKind = KindOf(P);
        // Visits the bookmarks and note references that start in this paragraph. It serves the two
        // cases in which WriteContent does not run and so cannot write their ids: hidden
        // paragraphs and horizontal rules.
        auto FieldsStartingIn = [&](const std::function<void(TField*)>& Each) {
            for (const auto& F : Doc.Fields)
                if ((F->Kind == fkBookmark || F->Kind == fkNoteRef) && F->Range.Start.Par == P) Each(F.get());
        };
        // A hidden paragraph leaves no text, but its ids are kept for the next visible text
        // paragraph, since links or the navigation may point at them.
        if (IsHidden(P)) {
            if (MergeStarts.count(P)) PendingAnchors.push_back("ncx" + std::to_string(P));
            FieldsStartingIn([&](TField* F) { PendingAnchors.push_back("a" + std::to_string(FieldNumbers[F])); });
            continue;
        }
        Line.clear();
        // List item: the nesting level of an HTML list item, else -1. A list that
        // ends, changes its number style or skips a number is closed before any
        // box of this paragraph opens.
        int32_t ListLevel = -1, ListStyle = 0;
        if (IsHtmlListItem(P) && !CoverChapter) {
            ListLevel = ListLevelOf(P);
            ListStyle = Par.List()->Levels[size_t(ListLevel)].NumberStyle;
        }
        // The number is compared with that of the last item written, whatever its level. After
        // item 3 an item 4 continues the list, while an item 5 closes all open lists and starts
        // afresh. Bullets have no number to check. The test for a negative level comes first so
        // that ListNumberOf is not asked about a paragraph that is no HTML list item.
        if (!OpenLists.empty() &&
            (ListLevel < 0 || ListStyle != OpenListStyle ||
             (!IsBulletStyle(OpenListStyle) && ListNumberOf(P) != LastListNumber + 1)))
            CloseLists(-1);
        // Index 0 and the unset value both mean that the paragraph has no border set.
        const int32_t BorderIndex = GetParFormatField(PF, paBorders);
        const bool Bordered = BorderIndex > 0 && BorderIndex != UnsetInt32;
        // Neighbours with the same border set share one box. The limits First and Last keep a box
        // from reaching across a table or out of a cell, and a hidden neighbour ends the group.
        auto SameGroup = [&](int32_t K) {
            return K >= First && K <= Last && GetParFormatField(Doc.Pars[size_t(K)]->ParFormat, paBorders) == BorderIndex &&
                   !IsHidden(K);
        };
        if (Bordered) {
            const TBorderSet Set = GetBorderSet(BorderIndex);
            const TBorderRecord* B = Set.Borders;
            // The first paragraph of a group opens the box. Later ones stay inside it and add a
            // separating line when the set has an inside border; type 255 stands for none.
            if (!SameGroup(P - 1)) {
                Lines.push_back("<div style=\"" + BordersToCss(B[bsLeft], B[bsRight], B[bsTop], B[bsBottom]) +
                                PaddingToCss(B[bsLeft].Distance, B[bsRight].Distance, B[bsTop].Distance, B[bsBottom].Distance) +
                                "\">");
            } else if (B[bsInside].Type != 255) {
                Lines.push_back("<div style=\"" + BorderToCss(B[bsInside], "border-top") + "padding-bottom:" +
                                TwipsToEm(B[bsInside].Distance, 22) + "\"></div>");
            }
        }
        const int32_t Shading = GetParFormatField(PF, paShading);
        const bool Shaded = Shading >= 0 && Shading != UnsetInt32;
        // The background is kept so that a shaded paragraph in a shaded cell can hand the cell's
        // colour back afterwards. WriteContent resolves text colours against Background, so it
        // must be set before the content is written.
        const int32_t SavedBackground = Background;
        if (Shaded) {
            Lines.push_back("<div style=\"background:" + ColorToHtml(TColor(Shading)) + "\">");
            Background = Shading;
        }
        // Looks for a horizontal rule as the first thing in the paragraph. Zero-width items before
        // it are skipped; a text byte or any other item ends the search, and the paragraph is then
        // written as text.
        TShape* Rule = nullptr;
        {
            const TMemory& M = Par.Content;
            for (int32_t K = 0; K + ContentItemSize <= M.Size; K += ContentItemSize) {
                if (M.Data[K] != 0) break;
                if (IsZeroWidthCode(M.Data[K + 1])) continue;
                if (M.Data[K + 1] == icShape)
                    if (TShape* S = RefTarget<TShape>(ItemValueAt(M.Data + K)); S && S->IsHorizontalRule()) Rule = S;
                break;
            }
        }
        if (ListLevel >= 0) {
            // Lists deeper than this item are closed first, then missing levels are opened until
            // the number of open lists is the level plus one.
            CloseLists(ListLevel);
            const std::string ListTag = IsBulletStyle(ListStyle) ? "ul" : "ol";
            // A list may stand only inside an item of its parent, so each nested list gets a
            // wrapping "linone" item, which CloseLists ends again. A level 2 item with nothing
            // open yields three lists and two such wrappers.
            while (int32_t(OpenLists.size()) <= ListLevel) {
                if (!OpenLists.empty()) Lines.push_back("<li class=\"linone\">");
                Lines.push_back("<" + ListTag + ">");
                OpenLists.push_back(ListTag);
            }
            const TListClass Record = ListClassOf(P);
            // A record that is not found gives -1, which is raised to class 0. The item stays open
            // until the paragraph's content has been added.
            Line += "<li class=\"li" + std::to_string(std::max(0, ListClasses.IndexOf(&Record))) + "\">";
            OpenListStyle = ListStyle;
            LastListNumber = ListNumberOf(P);
        }
        const TParFormat Key = ParKey(P);
        const std::string T = Tag(CurKind);
        // XHTML has headings down to h6: deeper ones are h6 elements with their own classes.
        const std::string Element = CurKind > 6 ? std::string("h6") : T;
        // A rule replaces the whole paragraph: WriteContent is not called, so the ids are written
        // here. They sit on div elements because a bare anchor is not allowed directly in the
        // body. Ids still pending from hidden paragraphs wait for the next text paragraph.
        if (Rule) {
            FieldsStartingIn([&](TField* F) { Line += "<div id=\"a" + std::to_string(FieldNumbers[F]) + "\"></div>"; });
            const TShapeProps& R = Rule->Props;
            // The width is in tenths of a percent, so 1000 is the full width. Values outside 10 to
            // 1000 switch to the absolute width in twips, and if that is unset or below 1, to
            // 100%.
            const int32_t Pct = R.GetProp(spPctHR, 1000);
            std::string Width;
            if (Pct < 10 || Pct > 1000) {
                const int32_t Dx = R.GetProp(spDxWidthHR, 0);
                Width = Dx < 1 || Dx == ShapePropUnset ? "100%;" : TwipsToEm(Dx, KindRecords[size_t(CurKind)].BaseSize()) + ";";
            } else {
                // The remaining width is split into two equal margins: 500 gives a width of 50%
                // and margins of 25% on each side.
                const int32_t M = std::max(0, 100 - Pct / 10) / 2;
                char Buffer[96];
                std::snprintf(Buffer, sizeof Buffer, "%d%%;margin-left:%d%%;margin-right:%d%%;", Pct / 10, M, M);
                Width = Buffer;
            }
            const int32_t A = R.GetProp(spAlignHR, 1);
            std::string Align;
            // Centred, the value 1, needs nothing more. For the other alignments a zero margin is
            // added on the chosen side; it comes later in the style than the margins above and so
            // overrides them.
            if (A != 1) {
                static const char* const Names[3] = {"left", "center", "right"};
                Align = std::string(";text-align:") + Names[std::clamp(A, 0, 2)] + (A != 0 ? ";margin-right:0" : ";margin-left:0");
            }
            int32_t Height = R.GetProp(spDxHeightHR, 30);
            // Heights outside 2 to 31680 twips are replaced by 30 twips, which is 1.5 points.
            if (Height < 2 || Height > 31680) Height = 30;
            const int32_t Fill = R.GetProp(spFillColor, 0x808080);
            // Starts from a cleared format and copies just the space before and after, so that no
            // other paragraph property gets into the rule's style.
            TParFormat Spacing;
            std::memcpy(Spacing.Bytes, ClearParFormat.Bytes, ParFormatSize);
            CopyParFormatField(Spacing, paSpaceBefore, Key);
            CopyParFormatField(Spacing, paSpaceAfter, Key);
            const std::string Style = "width:" + Width + "height:" + TwipsToEm(Height, KindRecords[size_t(CurKind)].BaseSize()) +
                                      ";background:" + ColorToHtml(TColor(Fill == ShapePropUnset ? 0x808080 : Fill)) + ";border:0" +
                                      Align + ";" + ParFormatToCss(Spacing, KindRecords[size_t(CurKind)].BaseSize());
            Line += "<hr class=\"hr" + std::to_string(EcStyleIndex(RuleStyles, Style)) + "\"/>";
            if (!OpenLists.empty()) Line += "</li>";
        } else {
            const int Class = CoverChapter ? 0 : KindRecords[size_t(CurKind)].Pars.IndexOf(Key.Bytes);
            // In a list the li element opened above is the container, so the paragraph element is
            // written only when no list is open. The closing tag below makes the same choice.
            if (OpenLists.empty()) Line += "<" + Element + " class=\"" + T + std::to_string(std::max(0, Class)) + "\">";
            for (const std::string& Id : PendingAnchors) Line += "<a id=\"" + Id + "\"></a>";
            PendingAnchors.clear();
            if (MergeStarts.count(P)) Line += "<a id=\"ncx" + std::to_string(P) + "\"></a>";
            // The drop cap becomes a floating span around the first text. DropCapOpen tells
            // WriteFieldMark to close it at the end of the field; the distance to the text is
            // stored low byte first in bytes 2 and 3.
            if (TField* Drop = (Par.Flags & pflDropCap) ? Doc.DropCapOfPar(P) : nullptr) {
                int32_t Distance = 0;
                if (Drop->DropCapData && Drop->DropCapData->Size >= 4)
                    Distance = Drop->DropCapData->Data[2] | (Drop->DropCapData->Data[3] << 8);
                std::string D = TwipsToEm(Distance, KindRecords[size_t(CurKind)].BaseSize());
                Line += "<span style=\"float:left;margin-right:" + D + "\">";
                DropCapOpen = true;
            }
            bool Floating = false;
            for (const auto& F : Doc.Fields)
                if (F->Kind == fkAnchored && F->Range.Start.Par == P) Floating = true;
            const int32_t Len = Par.Length();
            // Decides whether there is anything to walk. A length of 2 whose first character is a
            // column or page break counts as empty, but a list number or a floating picture makes
            // even an empty paragraph worth writing.
            const bool Content = Len > 2 || (Len == 2 && Par.CharAt(0) != tcColumnBreak && Par.CharAt(0) != tcPageBreak) ||
                                 HasList(P) || Floating;
            if (Content) {
                WriteContent(P);
            } else {
                // WriteContent is skipped for an empty paragraph, so its bookmarks get their ids
                // here.
                for (const auto& F : Doc.Fields)
                    if (F->Kind == fkBookmark && F->Range.Start.Par == P)
                        Line += "<a id=\"a" + std::to_string(FieldNumbers[F.get()]) + "\"></a>";
                // Browsers collapse an empty paragraph, so a no-break space keeps the line. It
                // takes the format of the last position, which gives the blank line its height.
                TCharFormat End = Doc.GetParCharFormat(P, std::max(0, Len - 1));
                const TCharKey K = MakeKey(End, PF);
                const TKindRecord& R = KindRecords[size_t(CurKind)];
                const int Index = R.Chars.IndexOf(K.data());
                // No span is needed when the format has no class, is the kind's MaxIndex class or
                // is listed as empty. FlushTextRun applies the same rule to normal text.
                if (Index < 0 || Index == R.Chars.MaxIndex || R.EmptyClasses.count(Index) || CoverChapter)
                    Line += "&nbsp;";
                else
                    Line += "<span class=\"t" + CharTag(CurKind) + std::to_string(Index) + "\">&nbsp;</span>";
            }
            // Closes the floating span if the end of the drop cap field was not met in the
            // content; otherwise the tags would not nest.
            if (DropCapOpen) {
                Line += "</span>";
                DropCapOpen = false;
            }
            Line += OpenLists.empty() ? "</" + Element + ">" : std::string("</li>");
        }
        Emit();
        ++ParsWritten;
        // The shading box lies inside the border box, so it is closed first. The border box stays
        // open while the next paragraph belongs to the same group.
        if (Shaded) Lines.push_back("</div>");
        Background = SavedBackground;
        if (Bordered && !SameGroup(P + 1)) Lines.push_back("</div>");
    }
    // Lists do not run on past this stretch, because a table or the end of a cell or of the body
    // comes next.
    CloseLists(-1);
}

// Closes open lists until at most Level + 1 remain; -1 closes them all. A nested list sits in an
// item of its parent, which is closed with it: with three lists open and Level 0, two lists are
// ended, each followed by its </li>.
void TEbookWriter::CloseLists(int32_t Level) {
    while (int32_t(OpenLists.size()) > Level + 1 && !OpenLists.empty()) {
        Lines.push_back("</" + OpenLists.back() + ">");
        OpenLists.pop_back();
        if (!OpenLists.empty()) Lines.push_back("</li>");
    }
}

// Turns the stored content of one paragraph into markup in Line. Text gathers in Run under the
// current format Cur, and FlushTextRun writes it out whenever the format, a link or a field is
// about to change.
void TEbookWriter::WriteContent(int32_t P) {
    TPar& Par = *Doc.Pars[size_t(P)];
    // Floating pictures first.
    for (const auto& F : Doc.Fields)
        if (F->Kind == fkAnchored && F->Range.Start.Par == P && F->FieldObject) WritePicture(F->FieldObject);
    Cur = DefaultCharFormat;
    Cur[csTextColor] = ResolveColor(Cur[csTextColor], Background);
    CodePage = int32_t(FontCodePage(Cur[csFont]));
    // HTML drops blanks at the start of a line, so while LineStart holds, leading spaces are
    // turned into no-break spaces.
    LineStart = true;
    // Content mixes plain text bytes with fixed-size items that begin with a zero byte, followed
    // by a code and a value. Label is true for the list number, in which pictures are ignored.
    std::function<void(const TMemory&, bool)> Walk = [&](const TMemory& M, bool Label) {
        for (int32_t K = 0; K < M.Size;) {
            if (M.Data[K] != 0) {
                const int32_t N = FindZeroByte(M.Data + K, M.Size - K);
                const AnsiString Bytes(reinterpret_cast<const char*>(M.Data + K), size_t(N));
                K += N;
                // Symbol fonts are not expected on the reading device, so each character becomes a
                // picture. The byte is moved into the private use range: 0xB7 becomes U+F0B7. The
                // pending text is flushed first to keep the order.
                if (Cur[csFont] != UnsetInt32 && IsSymbolFont(Cur[csFont])) {
                    FlushTextRun();
                    for (char C : Bytes) WriteSymbolGlyph(char16_t(0xF000 + uint8_t(C)));
                    LineStart = false;
                    continue;
                }
                WideString Text = CodePageToWide(Bytes, CodePage);
                if (LineStart)
                    for (char16_t& C : Text) {
                        if (C != u' ') break;
                        C = 0x00A0;
                    }
                // A U+0001 of the text is no markup: it is dropped.
                Text.erase(std::remove(Text.begin(), Text.end(), char16_t(1)), Text.end());
                AddText(Text);
                LineStart = false;
                continue;
            }
            // An item cut off at the end of the content stops the walk instead of being read past
            // the end.
            if (M.Size - K < ContentItemSize) break;
            const uint8_t Code = M.Data[K + 1];
            const int32_t Value = ItemValueAt(M.Data + K);
            K += ContentItemSize;
            if (IsCharFormatCode(Code)) {
                // The colour is resolved before the comparison, so two settings that come out as
                // the same colour do not split the run.
                const int32_t V = Code == csTextColor ? ResolveColor(Value, Background) : Value;
                if (Cur[Code] == V) continue;
                // FlushTextRun formats the gathered text with Cur as it stands, so it must run
                // before Cur changes. A switch within one font family does not split the run; its
                // text is already Unicode, so a new code page affects later bytes only.
                if (Code != csFont || !SameFontFamily(Cur[csFont], V)) FlushTextRun();
                Cur[Code] = V;
                if (Code == csFont && !IsSymbolFont(V)) CodePage = int32_t(FontCodePage(V));
                continue;
            }
            switch (Code) {
            case icSpecialChar:
                switch (Value) {
                // The continue goes on with the next item and so passes over the reset of
                // LineStart after this switch. The page and column breaks below rely on the same.
                case tcLineBreak: {
                    AddRaw("<br/>");
                    LineStart = true;
                    continue;
                }
                case tcTab: AddText(u" "); break;
                case tcNoBreakSpace: AddText(u"\u00A0"); break;
                case tcNoBreakHyphen: AddText(u"\u2011"); break;
                case tcEmDash: AddText(u"\u2014"); break;
                case tcEnDash: AddText(u"\u2013"); break;
                case tcEnSpace: AddText(u"\u2002"); break;
                case tcEmSpace: AddText(u"\u2003"); break;
                case tcQuarterEmSpace: AddText(u"\u2005"); break;
                case tcAutoNoteNumber: {
                    // Inside a reference's own link the number is plain text in brackets, because
                    // the anchor is already open.
                    if (Link && Link->Kind == fkNoteRef) {
                        AddText(Utf8ToWide(BracketOpen + NumberText(Link) + BracketClose));
                        break;
                    }
                    // In a note's text the number links back to its reference.
                    const TField* Ref = nullptr;
                    for (const auto& F : Doc.Fields)
                        if (F->Kind == fkNoteText && F->Range.Start.Par <= P && P <= F->Range.End.Par) Ref = F->LinkedField;
                    if (!Ref) break;
                    // Anchors must not nest, so no link back is made while another link is open.
                    const std::string Href = Link ? std::string() : FieldHref(Ref, int32_t(CurChapter));
                    // Tags go directly into Line while text waits in Run. Flushing before each tag
                    // keeps the earlier text outside the anchor and the number inside it.
                    FlushTextRun();
                    if (!Href.empty()) Line += "<a href=\"" + EscapeXmlText(Utf8ToWide(Href)) + "\">";
                    AddText(Utf8ToWide(BracketOpen + NumberText(Ref) + BracketClose));
                    FlushTextRun();
                    if (!Href.empty()) Line += "</a>";
                    break;
                }
                case tcColumnBreak:
                case tcPageBreak: LineStart = true; continue;
                default: break;
                }
                LineStart = false;
                break;
            case icUnicodeChar:
                if (Cur[csFont] != UnsetInt32 && IsSymbolFont(Cur[csFont])) {
                    FlushTextRun();
                    WriteSymbolGlyph(char16_t(Value));
                } else if (Value != 1) {
                    AddText(WideString(1, char16_t(Value)));
                }
                LineStart = false;
                break;
            case icShape:
                // Horizontal rules are left out, since WriteParagraphs handles them when they open
                // a paragraph.
                if (!Label)
                    if (TShape* S = RefTarget<TShape>(Value); S && !S->IsHorizontalRule()) WritePicture(S);
                LineStart = false;
                break;
            case icFieldStart:
            case icFieldEnd:
                // Anchored objects were written before the walk, so their marks are passed over.
                if (TField* F = FieldOfRef(Value); F && F->Kind != fkAnchored) WriteFieldMark(F, Code == icFieldStart);
                break;
            default: break;
            }
        }
    };
    // A list item outside a list element (a manual list, or the cover chapter's)
    // shows its number as text.
    if (HasList(P) && OpenLists.empty()) {
        Walk(Par.NumberPar->Content, true);
        LineStart = false;
    }
    Walk(Par.Content, false);
    // Text still waiting belongs inside the open link, so it is flushed before the anchor is
    // closed. A link running on into the next paragraph ends here, as an anchor cannot span two
    // paragraph elements.
    FlushTextRun();
    if (Link) {
        Line += "</a>";
        Link = nullptr;
    }
}

// Writes the text gathered in Run to Line, in a span when the format needs a class. Callers use it
// before they change Cur, Link, Symbol or BlockPicture, since all of these influence the result.
void TEbookWriter::FlushTextRun() {
    if (Run.empty()) return;
    std::vector<TPiece> Pieces;
    Pieces.swap(Run);
    auto WritePiece = [&](const std::vector<TPiece>& Parts, const TCharFormat& Format) {
        TCharFormat F = Format;
        // Inside a symbol field the font named in the field code replaces the current one when the
        // class is looked up.
        if (Symbol && !SymbolFont.empty() && FontManagerExists()) F[csFont] = FontManager().FindOrAddFont(SymbolFont, 1, true);
        if (Link && Link->Kind == fkNoteRef) F[csScript] = UnsetInt32;
        const TCharKey K = MakeKey(F, Doc.Pars[size_t(CurPar)]->ParFormat);
        const TKindRecord& R = KindRecords[size_t(CurKind)];
        const int Index = R.Chars.IndexOf(K.data());
        std::string Open, Close;
        // Formats without a class of their own, the cover chapter and floating pictures go without
        // a span.
        if (Index >= 0 && Index != R.Chars.MaxIndex && !R.EmptyClasses.count(Index) && !CoverChapter && !BlockPicture) {
            Open = "<span class=\"t" + CharTag(CurKind) + std::to_string(Index) + "\">";
            Close = "</span>";
        }
        // Capitals are produced by changing the letters themselves, so the style sheet does not
        // have to do it.
        const bool Caps = (Format[csSmallCaps] == 1 || Format[csAllCaps] == 1);
        std::string Text;
        for (size_t I = 0; I < Parts.size(); ++I) {
            // Raw pieces are finished markup, such as a line break or an img tag, and must not be
            // escaped.
            if (Parts[I].Raw) {
                Text += WideToUtf8(Parts[I].Text);
                continue;
            }
            WideString S = Parts[I].Text;
            if (Caps) S = UpperCaseInLanguage(S, 0x0409);
            // Of blanks in a row all but the last become no-break spaces.
            for (size_t C = 0; C + 1 < S.size(); ++C)
                if (S[C] == u' ' && S[C + 1] == u' ') S[C] = 0x00A0;
            // Checking single bytes is enough, because every byte of a multi-byte UTF-8 character
            // is 0x80 or above and so matches none of these tests.
            for (char B : WideToUtf8(S)) {
                if (B == '&') Text += "&amp;";
                else if (B == '<') Text += "&lt;";
                else if (B == '>') Text += "&gt;";
                else if (uint8_t(B) < 0x20 && B != '\t') continue;   // not allowed in XML text
                else Text += B;
            }
        }
        Line += Open + Text + Close;
    };
    // The run is split wherever lower case meets other characters. "Word" at size 20 gives "W" at
    // 20 and "ORD" at 16. The lower-case part keeps csSmallCaps set, which makes WritePiece raise
    // it to capitals; digits and signs count as full size.
    if (Cur[csSmallCaps] == 1) {
        // Lower-case letters are written as capitals at 80 % of the size.
        std::vector<TPiece> Part;
        int State = -1;   // 1: lower-case piece
        auto Out = [&] {
            if (Part.empty()) return;
            TCharFormat F = Cur;
            if (State == 1) {
                if (F[csSize] != UnsetInt32) F[csSize] = MulDiv(F[csSize], 80, 100);
            } else {
                F[csSmallCaps] = 0;
            }
            WritePiece(Part, F);
            Part.clear();
        };
        for (const TPiece& P : Pieces) {
            if (P.Raw) {
                Part.push_back(P);
                continue;
            }
            for (char16_t C : P.Text) {
                const int Kind = IsCharLowerW(C) ? 1 : 0;
                // The finished part is written before State changes, because Out chooses the size
                // by the state of the letters gathered so far.
                if (Kind != State && !Part.empty()) Out();
                State = Kind;
                // Text after a raw piece starts a new piece; added to the raw one it would escape
                // neither & nor <.
                if (Part.empty() || Part.back().Raw) Part.push_back({WideString(), false});
                Part.back().Text += C;
            }
        }
        Out();
    } else {
        WritePiece(Pieces, Cur);
    }
}

// Handles the start or end of a field within the text. Link holds the field whose anchor is open,
// and an anchor is closed just by the field that opened it. While one is open, ids go on span
// elements, since anchors may not nest.
void TEbookWriter::WriteFieldMark(TField* Field, bool Start) {
    const int32_t N = FieldNumbers[Field];
    const std::string Id = "a" + std::to_string(N);
    switch (Field->Kind) {
    case fkBookmark:
    case fkNoteText:
        // Hidden bookmarks too: the links of a table of contents point at them.
        if (Start) {
            FlushTextRun();
            Line += Link ? "<span id=\"" + Id + "\"></span>" : "<a id=\"" + Id + "\"></a>";
        }
        return;
    case fkNoteRef:
        // A reference first gets an id of its own, so the note can link back, and then an anchor
        // leading to the note text. If that text has no address, the id alone remains.
        FlushTextRun();
        if (Start) {
            if (Link) {
                Line += "<span id=\"" + Id + "\"></span>";
                return;
            }
            Line += "<a id=\"" + Id + "\"></a>";
            const std::string Href = FieldHref(Field->LinkedField, int32_t(CurChapter));
            if (Href.empty()) return;
            Line += "<a href=\"" + EscapeXmlText(Utf8ToWide(Href)) + "\">";
            Link = Field;
            // References with their own mark get the brackets here. Automatically numbered ones
            // receive them with the number in WriteContent.
            if (!(Field->NoteFlags & nfAutoNumbered)) AddRaw(BracketOpen);
        } else if (Link == Field) {
            if (!(Field->NoteFlags & nfAutoNumbered)) AddRaw(BracketClose);
            // The closing bracket is still waiting in Run, so it is flushed to land inside the
            // anchor.
            FlushTextRun();
            Line += "</a>";
            Link = nullptr;
        }
        return;
    case fkNoteNumber:
        FlushTextRun();
        if (Start && !Link) {
            // The number at the head of a note links back to its reference, found through the note
            // text that contains the current paragraph.
            TField* Ref = nullptr;
            for (const auto& F : Doc.Fields)
                if (F->Kind == fkNoteText && F->Range.Start.Par <= CurPar && CurPar <= F->Range.End.Par) Ref = F->LinkedField;
            const std::string Href = Ref ? FieldHref(Ref, int32_t(CurChapter)) : std::string();
            if (Href.empty()) return;
            Line += "<a href=\"" + EscapeXmlText(Utf8ToWide(Href)) + "\">";
            Link = Field;
        } else if (!Start && Link == Field) {
            Line += "</a>";
            Link = nullptr;
        }
        return;
    case fkDropCap:
        if (!Start && DropCapOpen) {
            // The letters of the drop cap are still in Run and must reach Line before the floating
            // span ends.
            FlushTextRun();
            Line += "</span>";
            DropCapOpen = false;
        }
        return;
    case fkField: break;
    default: return;
    }
    const uint8_t Type = Field->FieldType;
    if (Type == ftTOC && Start) {
        // The table of contents is a navigation target of its own.
        FlushTextRun();
        Line += Link ? "<span id=\"" + Id + "\"></span>" : "<a id=\"" + Id + "\"></a>";
        return;
    }
    if (Type == ftSymbol) {
        // Flushing at both marks separates the field's text from its surroundings, so SymbolFont
        // applies to exactly that text. At the end mark Symbol must still be set while the flush
        // runs.
        FlushTextRun();
        if (Start) {
            Symbol = Field;
            ParseSymbolFieldCode(WideToCodePage(Field->CodeText, 1252), SymbolFont);
        } else if (Symbol == Field) {
            Symbol = nullptr;
            SymbolFont.clear();
        }
        return;
    }
    // Page and note references become links only when their code carries the hyperlink switch;
    // otherwise their text stays plain.
    const bool LinkKind = Type == ftHyperlink || ((Type == ftPageRef || Type == ftNoteRef) && Field->HasHyperlinkSwitch());
    if (!LinkKind) return;
    FlushTextRun();
    if (!Start) {
        if (Link == Field) {
            Line += "</a>";
            Link = nullptr;
        }
        return;
    }
    // A link field inside an open link adds no anchor. Link keeps pointing at the outer field, so
    // the inner end mark closes nothing.
    if (Link) return;
    std::string Href;
    if (Type == ftHyperlink) {
        AnsiString Address, Bookmark;
        ParseHyperlinkFieldCode(Field->CodeText, Address, Bookmark, nullptr);
        // An address takes precedence, with the bookmark passed along as part of the target. A
        // bookmark alone is looked up within the book.
        if (!Address.empty()) Href = WideToUtf8(LinkHref(CodePageToWide(Address, 1252), CodePageToWide(Bookmark, 1252)));
        else if (!Bookmark.empty()) Href = BookmarkHref(CodePageToWide(Bookmark, 1252), int32_t(CurChapter));
    } else if (Type == ftPageRef) {
        AnsiString Bookmark;
        ParsePageRefFieldCode(Field->CodeText, nullptr, nullptr, Bookmark);
        if (!Bookmark.empty()) Href = BookmarkHref(CodePageToWide(Bookmark, 1252), int32_t(CurChapter));
    } else if (TField* Ref = Field->FindRefTarget(Doc)) {
        // The link leads to the field paired with the reference found, not to the reference
        // itself.
        Href = FieldHref(Ref->LinkedField, int32_t(CurChapter));
    }
    if (Href.empty()) return;
    Line += "<a href=\"" + EscapeXmlText(Utf8ToWide(Href)) + "\">";
    Link = Field;
}

// Fetches the picture as JPEG or PNG bytes, stores them as a file unless an equal one exists, and
// adds an img element to the current run. A null shape or one without a picture is ignored.
void TEbookWriter::WritePicture(TShape* Shape) {
    if (!Shape || !Shape->Picture) return;
    TDocGraphic& Picture = *Shape->Picture;
    const bool IsCover = Shape == Cover;
    std::string Bytes, Ext;
    try {
        if (Picture.Kind == pkJpeg) {
            Bytes = Picture.ReadData();
            Ext = ".jpg";
        } else if (IsCover) {
            // Reading devices want the cover as a JPEG: any other picture is
            // converted (a metafile drawn at its natural pixel size on white).
            Ext = ".jpg";
            const TDib Bitmap = Picture.GetBitmap();
            if (Bitmap.Width > 0 && Bitmap.Height > 0) Bytes = EncodeJpeg(Bitmap, 90);
        } else if (Picture.Kind == pkPng) {
            Bytes = Picture.ReadData();
            Ext = ".png";
        } else if (Picture.Kind == pkMetafile) {
            Picture.EnsurePngData();
            Bytes.assign(reinterpret_cast<const char*>(Picture.PngCopy.Data), size_t(std::max(0, Picture.PngCopy.Size)));
            Ext = ".png";
        }
    } catch (const std::exception&) {
        // A picture that fails to load or convert is treated like one without data and is skipped
        // below, so one bad picture does not stop the export.
        Bytes.clear();
    }
    // The data has already been copied into Bytes, so the picture can be unloaded from here on.
    if (PictureMemoryExceeded()) Picture.SetUnloaded(true);
    // The number is only tried here. The counter advances further down when a new file is really
    // needed, so skipped and repeated pictures use up no number.
    const std::string Id = IsCover ? std::string("cover") : "img" + std::to_string(ImageCounter + 1);
    if (Bytes.empty()) {
        // A picture that cannot be had is left out: an img pointing at a missing
        // file would make the book invalid.
        Skipped.push_back(Id + (Ext.empty() ? std::string() : Ext));
        return;
    }
    std::string FileName;
    // Size and hash together identify equal data, so a picture used several times is stored once.
    // Picture chapters and the cover take no part in this sharing.
    const std::string ContentKey = std::to_string(Bytes.size()) + ":" + std::to_string(std::hash<std::string>()(Bytes));
    if (!PictureChapter && !IsCover)
        for (const auto& [Key, Name] : PictureFiles)
            if (Key == ContentKey) FileName = Name;
    if (FileName.empty()) {
        FileName = Id + Ext;
        if (!IsCover) ++ImageCounter;
        // The cover's id is fixed, so a second use of the cover finds it in the manifest and
        // neither writes the file nor lists it again.
        bool Known = false;
        for (const TManifestItem& M : Manifest)
            if (M.Id == Id) Known = true;
        if (!Known) {
            SaveText(Ops + "images/" + FileName, Bytes);
            Manifest.push_back({Id, "images/" + FileName, Ext == ".jpg" ? "image/jpeg" : "image/png"});
            if (!PictureChapter && !IsCover) PictureFiles.push_back({ContentKey, FileName});
        }
    }
    const TShapeProps& P = Shape->Props;
    const bool Floating = P.WrapKind != 0;
    // Text before a floating picture is flushed first, so the img forms a run of its own.
    // BlockPicture keeps FlushTextRun from wrapping it in a span and must stay set until the flush
    // at the end.
    if (Floating) {
        FlushTextRun();
        BlockPicture = true;
    }
    std::string Tag = "<img src=\"images/" + FileName + "\"";
    int32_t Width = 0, Height = 0;
    bool Sized = false;
    // In a table such a picture is sized relative to its cell.
    if ((P.FitToPage || IsCover) && InTable(CurPar)) {
        Tag += " style=\"width:100%;max-height:100%\"";
    } else if (PictureChapter) {
        // In a picture chapter the longer side fills the page: 2000 by 3000 gives a height of
        // 100%, 3000 by 2000 a width of 100%.
        const int32_t W = MulDiv(P.GoalWidth, P.ScaleX, 100), H = MulDiv(P.GoalHeight, P.ScaleY, 100);
        Tag += H > W ? " style=\"height:100%;max-width:100%\"" : " style=\"width:100%;max-height:100%\"";
    } else {
        const int32_t Base = KindRecords[size_t(CurKind)].BaseSize();
        if (Floating) {
            Tag += FloatingPictureStyle(*Shape, [Base](int32_t Twips) { return TwipsToEm(Twips, Base); });
            Width = P.StoredRect.Right - P.StoredRect.Left;
            Height = P.StoredRect.Bottom - P.StoredRect.Top;
        }
        // Without a usable stored rectangle the size comes from the goal size and the scale in
        // percent: 2880 at 50 gives 1440.
        if (Width <= 0 || Height <= 0) {
            Width = MulDiv(P.GoalWidth, P.ScaleX, 100);
            Height = MulDiv(P.GoalHeight, P.ScaleY, 100);
        }
        Sized = Width > 0 && Height > 0;
    }
    if (Sized) {
        char Size[64];
        // Converts twips to pixels at 96 per inch: 2880 twips are 2 inches, or 192 pixels. Tiny
        // pictures keep at least one pixel.
        std::snprintf(Size, sizeof Size, " width=\"%d\" height=\"%d\"", std::max(1, MulDiv(96, Width, 1440)),
                      std::max(1, MulDiv(96, Height, 1440)));
        Tag += Size;
    }
    AddRaw(Tag + " alt=\"" + FileName + "\"/>");
    if (Floating) {
        FlushTextRun();
        BlockPicture = false;
    }
}

// Writes one symbol character as a small PNG picture. Glyphs remembers the files made so far, so
// the same character in the same look is drawn once.
void TEbookWriter::WriteSymbolGlyph(char16_t Code) {
    TCharFormat Key;
    CharFormatClear(Key);
    // Only these five properties count for the look. The rest stay cleared, so characters that
    // differ in something else share a picture.
    for (int S : {int(csFont), int(csSize), int(csBold), int(csItalic), int(csTextColor)}) Key[S] = Cur[S];
    std::string FileName;
    for (const TGlyph& G : Glyphs)
        if (G.Code == Code && CharFormatsEqual(G.Format, Key)) FileName = G.FileName;
    if (FileName.empty()) {
        // The counter is shared with WritePicture, which keeps the file names and manifest ids
        // distinct.
        const std::string Id = "img" + std::to_string(++ImageCounter);
        FileName = Id + ".png";
        std::error_code E;
        // This form of the call reports through E instead of throwing. A missing folder shows up
        // below, when the picture cannot be written.
        std::filesystem::create_directories(Ops + "images", E);
        try {
            SaveSymbolGlyphPng(Key, Code, Ops + "images/" + FileName);
        } catch (const std::exception&) {
            // A failure here ends the export with an error, unlike in WritePicture, where the
            // picture is left out.
            throw Exception("Error writing file \"" + Ops + "images/" + FileName + "\".");
        }
        if (!std::filesystem::is_regular_file(Ops + "images/" + FileName, E))
            throw Exception("Error writing file \"" + Ops + "images/" + FileName + "\".");
        Manifest.push_back({Id, "images/" + FileName, "image/png"});
        Glyphs.push_back({Key, Code, FileName});
    }
    AddRaw("<img src=\"images/" + FileName + "\" alt=\"" + FileName + "\"/>");
}

// Writes one table and returns the first paragraph after it, where WriteChapterFile goes on. All
// column edges are first merged into one grid; from it come the column and row spans, and then
// each row is written.
int32_t TEbookWriter::WriteTable(int32_t First, int32_t Last) {
    const THtmlTableRows Table = CollectHtmlTableRows(Doc, First, Last);
    const std::vector<THtmlTableRow>& Rows = Table.Rows;
    const int32_t After = Table.End;
    bool Whole = Table.Whole;
    for (const THtmlTableRow& R : Rows)
        if (!R.Row || R.Cells.size() < R.Row->Cells.size()) Whole = false;
    if (!Whole) {
        // Cut or damaged tables come out as their paragraphs.
        WriteParagraphs(First, After - 1);
        return After;
    }
    // Collects the edges of all rows. Edges no more than 3 apart count as one: 0, 1440, 1442 and
    // 2880 become 0, 1440 and 2880, a grid of two columns.
    std::vector<int32_t> Bounds;
    for (const THtmlTableRow& R : Rows) {
        Bounds.push_back(R.Row->LeftEdge);
        for (const TTableCell& C : R.Row->Cells) Bounds.push_back(C.RightEdge);
    }
    std::sort(Bounds.begin(), Bounds.end());
    std::vector<int32_t> Merged;
    for (int32_t B : Bounds)
        if (Merged.empty() || B - Merged.back() > 3) Merged.push_back(B);
    Bounds = Merged;
    // Finds an edge in the grid with the same tolerance of 3. An edge that matches nothing goes to
    // the nearest bound on its left, or to 0.
    auto BoundIndex = [&](int32_t Edge) {
        int32_t Best = 0;
        for (size_t K = 0; K < Bounds.size(); ++K)
            if (std::abs(Bounds[K] - Edge) <= 3) return int32_t(K);
            else if (Bounds[K] < Edge) Best = int32_t(K);
        return Best;
    };
    std::vector<std::vector<int32_t>> Spans(Rows.size());
    bool HeightColumn = false, FillerRow = true;
    for (size_t R = 0; R < Rows.size(); ++R) {
        const TTableRow& Row = *Rows[R].Row;
        Spans[R].assign(Row.Cells.size(), 1);
        for (size_t C = 0; C < Row.Cells.size(); ++C) {
            if (!Row.Cells[C].FirstMerged) continue;
            // A vertically merged cell grows by one for each following row with a continuation
            // cell at the same right edge, and stops at the first row without one.
            for (size_t Below = R + 1; Below < Rows.size(); ++Below) {
                bool Continues = false;
                for (const TTableCell& X : Rows[Below].Row->Cells)
                    if (X.Merged && !X.FirstMerged && std::abs(X.RightEdge - Row.Cells[C].RightEdge) <= 3) Continues = true;
                if (!Continues) break;
                ++Spans[R][C];
                // When a row inside such a span has a height of its own, a column of zero width is
                // added to carry the row heights.
                if (Rows[Below].Row->Format.Height != 0) HeightColumn = true;
            }
        }
        // A row with a cell for each grid column already shows the browser every column. If no row
        // does, a filler row is added at the end.
        if (Row.Cells.size() + 1 == Bounds.size()) FillerRow = false;
    }
    const int32_t NoBorder = EcStyleIndex(CellStyles, "border:none");
    Lines.push_back("<table style=\"border-spacing:0;border-collapse:collapse\">");
    const int32_t SavedBackground = Background;
    for (size_t R = 0; R < Rows.size(); ++R) {
        const TTableRow& Row = *Rows[R].Row;
        Lines.push_back(Row.Format.Height != 0 ? "<tr style=\"height:" + TwipsToEm(std::abs(Row.Format.Height), 22) + "\">"
                                               : std::string("<tr>"));
        const int32_t RowStart = BoundIndex(Row.LeftEdge);
        // A row that starts further right than the grid gets an empty cell in front, as wide as
        // the columns it leaves out.
        if (RowStart > 0) Lines.push_back(EcFormat("<td colspan=\"%d\"", RowStart) + EcFormat(" class=\"td%d\"></td>", NoBorder));
        int32_t Left = Row.LeftEdge;
        for (size_t C = 0; C < Row.Cells.size(); ++C) {
            const TTableCell& Cell = Row.Cells[C];
            const int32_t From = BoundIndex(Left), To = BoundIndex(Cell.RightEdge);
            // Left must move on before the continue below; otherwise the cell after a merged one
            // would start at the wrong column.
            Left = Cell.RightEdge;
            // The rowspan of the cell above covers this place, so no td is written.
            if (Cell.Merged && !Cell.FirstMerged) continue;
            std::string Td = "<td";
            Td += Cell.Format.VerticalAlign == 0 ? " valign=\"top\"" : Cell.Format.VerticalAlign == 1 ? " valign=\"middle\"" : " valign=\"bottom\"";
            if (Cell.FirstMerged) Td += EcFormat(" rowspan=\"%d\"", Spans[R][C]);
            // With bounds 0, 1440 and 2880, a cell from 0 to 2880 runs from index 0 to 2 and spans
            // two columns.
            if (To - From > 1) Td += EcFormat(" colspan=\"%d\"", To - From);
            // A padding not set on the cell is taken from the row. Sides are stored as left, top,
            // right, bottom, while the CSS helpers take left, right, top, bottom, hence the order
            // 0, 2, 1, 3.
            auto Pad = [&](int Side) {
                const int32_t V = Cell.Format.Paddings[size_t(Side)];
                return V == UnsetInt32 ? Row.Format.Paddings[size_t(Side)] : V;
            };
            std::string Style = PaddingToCss(Pad(0), Pad(2), Pad(1), Pad(3));
            int32_t Shade = Cell.Format.Background;
            // The value 0xFF000000 means that the cell has no colour of its own, so the row's is
            // used; if that is the same value, the cell is unshaded.
            if (Shade == int32_t(0xFF000000)) Shade = Row.Format.Background;
            const bool Shaded = Shade != int32_t(0xFF000000) && Shade != UnsetInt32 && Shade >= 0;
            if (Shaded) Style += "background:" + ColorToHtml(TColor(Shade)) + ";";
            const auto& B = Cell.Format.Borders;
            Style += BordersToCss(EcBorder(B[0]), EcBorder(B[2]), EcBorder(B[1]), EcBorder(B[3]));
            Lines.push_back(Td + EcFormat(" class=\"td%d\">", EcStyleIndex(CellStyles, Style)));
            // Text colours in the cell are resolved against its own shading, or -1 for none, and
            // the surrounding background returns after the cell.
            Background = Shaded ? Shade : -1;
            if (C < Rows[R].Cells.size()) WriteParagraphs(Rows[R].Cells[C].first, Rows[R].Cells[C].second);
            Background = SavedBackground;
            Lines.push_back("</td>");
        }
        const int32_t RowEnd = BoundIndex(Left);
        // A row that ends before the last bound is filled up, so all rows cover the same columns:
        // with bounds 0 to 3 and an end at 2, one column is added.
        if (RowEnd < int32_t(Bounds.size()) - 1)
            Lines.push_back(EcFormat("<td colspan=\"%d\"", int32_t(Bounds.size()) - 1 - RowEnd) +
                            EcFormat(" class=\"td%d\"></td>", NoBorder));
        // This extra cell goes into every row, even one without a height, so the rows keep the
        // same number of columns.
        if (HeightColumn)
            Lines.push_back(EcFormat("<td class=\"td%d\"></td>",
                                     EcStyleIndex(CellStyles, "width:0;height:" + TwipsToEm(std::abs(Row.Format.Height), 22) +
                                                                  ";border:none")));
        Lines.push_back("</tr>");
    }
    // The filler row has one cell per grid column, so columns that are covered only by spanning
    // cells still exist for the browser.
    if (FillerRow && Bounds.size() >= 2) {
        Lines.push_back("<tr style=\"height:0;border:none\">");
        for (size_t B = 1; B < Bounds.size(); ++B) Lines.push_back(EcFormat("<td class=\"td%d\"></td>", NoBorder));
        if (HeightColumn) Lines.push_back(EcFormat("<td class=\"td%d\"></td>", EcStyleIndex(CellStyles, "width:0;border:none")));
        Lines.push_back("</tr>");
    }
    Lines.push_back("</table>");
    return After;
}

} // namespace ebook
} // namespace qv

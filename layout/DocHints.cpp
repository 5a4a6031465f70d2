/*
 * Turns a hit test result into hint text, trying a link first, then a note reference, and last the
 * band above a page. Link text comes from the field's code, or from the document when the link
 * names just a bookmark; note text comes from the paragraphs of the linked note field. Text is
 * gathered as wide characters, trimmed and cut there, and converted to UTF-8 at the end. An empty
 * Text means that no hint is shown.
 */
#include "layout/DocHints.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "foundation/Locale.h"

#include <algorithm>

namespace qv {

namespace {

constexpr uint8_t DhNoteRefType = 72;     // NOTEREF
constexpr uint8_t DhPageRefType = 37;     // PAGEREF
constexpr size_t DhLinkHintLimit = 128;
constexpr size_t DhNoteHintLimit = 1024;
constexpr int32_t DhNoteParagraphs = 17;

WideString DhTrim(const WideString& S) {
    size_t B = 0, E = S.size();
    while (B < E && (S[B] == u' ' || S[B] == u'\t' || S[B] == u'\r' || S[B] == u'\n')) ++B;
    while (E > B && (S[E - 1] == u' ' || S[E - 1] == u'\t' || S[E - 1] == u'\r' || S[E - 1] == u'\n')) --E;
    return S.substr(B, E - B);
}

std::string DhUtf8(const WideString& S) { return WideToUtf8(S); }

// The text of a paragraph without its mark.
WideString DhParText(TDoc& Doc, int32_t Par, int32_t From = 0) {
    TDocRange R;
    // The larger of From and the length keeps the end from falling before the start when From lies
    // past the paragraph.
    RangeFromOffsets(Par, From, Par, std::max(From, Doc.ParLength(Par)), R);
    return Doc.GetRangeTextW(R, 0);
}

// What a bookmark points at: the sentence at its start, cut to the hint's length.
WideString DhBookmarkText(TDoc& Doc, const AnsiString& Name) {
    Doc.RebuildFieldIndex();
    TField* Mark = Doc.FindBookmark(Name);
    if (!Mark) return {};
    TDocRange Range;
    Doc.GetFieldRange(*Mark, Range);
    const TDocRange Sentence = Doc.GetSentenceAt(Range.Start);
    WideString Text = Doc.GetRangeTextW(Sentence, 0);
    // The sentence's last character is dropped before trimming, but a sentence of one character is
    // kept.
    if (Text.size() > 1) Text.pop_back();
    Text = DhTrim(Text);
    if (Text.size() > DhLinkHintLimit) Text.resize(DhLinkHintLimit);
    return Text;
}

TDocHint DhLinkHint(TDoc& Doc, TField& Field, bool CtrlClickFollows) {
    TDocHint Hint;
    if (Doc.HasSelection()) return Hint;
    AnsiString Address, Bookmark;
    WideString Tooltip, Text;
    if (Field.FieldType == DhPageRefType) {
        ParsePageRefFieldCode(Field.CodeText, nullptr, nullptr, Bookmark);
    } else {
        ParseHyperlinkFieldCode(Field.CodeText, Address, Bookmark, &Tooltip);
    }
    if (!Tooltip.empty()) {
        Text = Tooltip;
    } else if (!Address.empty()) {
        Text = Utf8ToWide(Bookmark.empty() ? Address : Address + "#" + Bookmark);
    } else if (!Bookmark.empty()) {
        Text = DhBookmarkText(Doc, Bookmark);
        // A missing bookmark or an empty sentence still gives a hint: the name itself, as in
        // "#Intro".
        if (Text.empty()) Text = Utf8ToWide("#" + Bookmark);
    }
    Hint.Text = DhUtf8(Text);
    if (CtrlClickFollows && !Hint.Text.empty()) Hint.Text += "\r\rUse Ctrl+Click to follow hyperlink";
    Hint.ReshowMs = 50;
    return Hint;
}

TDocHint DhNoteHint(TDoc& Doc, TField& NoteText) {
    TDocHint Hint;
    TDocRange Range;
    Doc.GetFieldRange(NoteText, Range);
    WideString Text;
    // A long note stops after 17 paragraphs. The first is read from the field's start offset, the
    // later ones from 0.
    for (int32_t P = Range.Start.Par, N = 0; P <= Range.End.Par && N < DhNoteParagraphs; ++P, ++N) {
        if (N) Text += u'\r';
        Text += DhParText(Doc, P, P == Range.Start.Par ? Range.Start.Offset : 0);
    }
    Text = DhTrim(Text);
    if (Text.size() > DhNoteHintLimit) {
        Text.resize(DhNoteHintLimit);
        Text += u"...";
    }
    Hint.Text = DhUtf8(Text);
    if (!Hint.Text.empty()) Hint.ReshowMs = 50;
    return Hint;
}

} // namespace

TDocHint DocHintAt(TDoc& Doc, const TDocHitInfo& H, bool CtrlClickFollows, bool WhiteSpaceHidden) {
    if (H.HasPos() && IsParAccessible(Doc, H.Pos.Par)) {
        TField* Link = H.HyperlinkField;
        // A NOTEREF is held back here although it has the hyperlink switch, so that it shows its
        // note's text below.
        if (!Link && H.Field && H.Field->HasHyperlinkSwitch() && H.Field->FieldType != DhNoteRefType) Link = H.Field;
        if (Link) return DhLinkHint(Doc, *Link, CtrlClickFollows);
        TField* Note = nullptr;
        if (H.NoteRefField) Note = H.NoteRefField->LinkedField;
        else if (H.Field && H.Field->FieldType == DhNoteRefType && H.Field->HasHyperlinkSwitch()) {
            TField* Target = H.Field->FindRefTarget(Doc);
            if (Target && Target->Kind == fkNoteRef) Note = Target->LinkedField;
        }
        if (Note) return DhNoteHint(Doc, *Note);
        return {};
    }
    if (!H.Box && H.InPageTopBand)
        return TDocHint{WhiteSpaceHidden ? "Double-click to show white space" : "Double-click to hide white space", 200};
    return {};
}

} // namespace qv

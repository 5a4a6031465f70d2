/*
 * Writes the hypertext of the formatting report and keeps the state its links need. A builder made
 * for one call empties the document's target list, turns the scope into a fragment, has the
 * document collect the formatting there, and lets five groups append to one string. Links carry
 * indices into the target list, so a text fits just the state of the build that made it. While two
 * fragments are being compared, prompts or the list of differences take the report's place. For
 * the document, header and footer scopes a stamp of everything the report depends on decides
 * whether the last text is reused.
 */
#include "panels/RevealReport.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "document/FormatDescriptions.h"
#include "document/Par.h"
#include "document/Services.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "foundation/FontManager.h"
#include "foundation/KeyboardLayouts.h"
#include "foundation/Options.h"
#include "panels/SectionReport.h"

#include <algorithm>
#include <map>
#include <memory>

namespace qv {

// Indexed by object kind, so the order has to match the kind constants. The first fourteen entries
// also run parallel to the special character codes below, and the position goes into link ids and
// list keys: "tab characters" is entry 4, which gives link 1004 and key "obj/4".
const char* const RevealObjectKindNames[RevealObjectKindCount] = {
    "section breaks",   "column breaks",      "page breaks",     "line breaks",        "tab characters",
    "nonbreaking spaces", "nonbreaking hyphens", "long dashes",   "short dashes",       "Em spaces",
    "En spaces",        "thin spaces",        "optional hyphens", "inline pictures",   "floating pictures",
    "horizontal lines", "tables",             "footnote references", "endnote references", "hyperlinks",
    "drop caps"};

namespace {

// The special character code of each of the first fourteen object kinds.
const int32_t RvSpecialCodes[14] = {tcSectionBreak, tcColumnBreak, tcPageBreak,   tcLineBreak,   tcTab,
                                    tcNoBreakSpace, tcNoBreakHyphen, tcEmDash,    tcEnDash,      tcEmSpace,
                                    tcEnSpace,      tcQuarterEmSpace, tcSoftHyphen, tcObject};
// Looked up on its own in ObjectsGroup because this kind stands at index 15, outside the run of
// fourteen codes.
constexpr int32_t RvHorizontalLineCode = 232;

// The group number is at once the index here, the link id of the group's header and the bit that
// holds its expanded state. Moving an entry changes all three meanings.
const char* const RvGroupNames[8] = {"Font formatting", "Paragraph formatting", "Styles", "Language",
                                     "Objects and special characters", "Fields", "Unused styles",
                                     "Broken bookmark links"};

// Scope variants, in scope order.
const char* const RvFormattedWith[5] = {
    "\rThe document is formatted with ", "\rThe active header is formatted with ",
    "\rThe active footer is formatted with ", "\rThe selection is formatted with ",
    "\rThe text at current cursor position is formatted with "};
// Has one entry fewer than the other scope tables: a bare caret gets no such heading, and
// Includes() tests the scope before it indexes.
const char* const RvIncludes[4] = {"\rThe document includes:\r", "\rThe active header includes:\r",
                                   "\rThe active footer includes:\r", "\rThe selection includes:\r"};
const char* const RvScopeNames[5] = {"the document", "the active header", "the active footer", "the selection",
                                     "the text at current cursor position"};
const char* const RvScopeCapitals[5] = {"The document", "The active header", "The active footer", "The selection",
                                        "The text at current cursor position"};

constexpr TColor RvRed = RGB(255, 0, 0);

WideString RvW(const std::string& Text) { return AnsiToWide(Text); }
WideString RvNum(int64_t N) { return RvW(std::to_string(N)); }
// Goes through an unsigned 32-bit value so that a colour with its top bit set is written as a
// positive number.
WideString RvColor(TColor C) { return RvNum(int64_t(uint32_t(C))); }
// The same mark opens and closes, so bold text placed inside a bold caption would switch it off
// instead of nesting.
WideString RvBold(const WideString& Text) { return u"\f" + Text + u"\f"; }
WideString RvIcon(int32_t N) { return u"\022" + RvNum(N) + u"\022"; }

WideString RvLink(int32_t Id, const WideString& Caption) { return HyperLink(Id, Caption); }
WideString RvLink2(int32_t Id, int32_t Sub, const WideString& Caption) { return HyperLink2(Id, Sub, Caption); }
// A link that carries a text key besides its two numbers. The key sits between two \004 marks, so
// it must not contain that character itself.
WideString RvKeyLink(int32_t Id, int32_t Sub, const WideString& Key, const WideString& Caption) {
    return u"\001\002" + RvNum(Id) + u":" + RvNum(Sub) + u"\003\004" + Key + u"\004" + Caption + u"\001";
}

// The singular is used for exactly 1; a count of 0 reads "0 fragments".
WideString RvFragments(int32_t Count) {
    return RvBold(RvNum(Count)) + (Count == 1 ? u" fragment" : u" fragments");
}

// Works on its own copy. No-break spaces keep a name of several words from being split at a line
// end.
WideString RvNoBreak(WideString Text) {
    for (char16_t& C : Text)
        if (C == u' ') C = 0xA0;
    return Text;
}

// Prefers the display name and falls back to the stored name when that is empty. The result is
// empty when there is no style table or no entry for the index.
AnsiString RvStyleName(TDoc& Doc, int32_t Index) {
    const TStyle* S = Doc.Styles ? Doc.Styles->At(Index) : nullptr;
    if (!S) return {};
    return S->DisplayName.empty() ? S->Name : S->DisplayName;
}

// Two cases are kept apart: a paragraph that doesn't exist gives -1, while one with no style set
// counts as having style 0.
int32_t RvStyleOfPar(TDoc& Doc, int32_t P) {
    const TPar* Par = Doc.Par(P);
    if (!Par) return -1;
    const int32_t S = GetParFormatField(Par->ParFormat, paStyle);
    return S == UnsetInt32 ? 0 : S;
}

// Judges a fragment by its first paragraph alone, even if later ones have other styles. If it
// starts at an end-of-row mark, the paragraph before the mark is asked instead. A fragment without
// ranges gives -1.
int32_t RvStyleOfFragment(TDoc& Doc, const TCompoundFragment& F) {
    if (F.RangeCount() == 0) return -1;
    int32_t P = F.GetRange(0)->Start.Par;
    if (Doc.IsRowEnd(P) && P > 0) --P;
    return RvStyleOfPar(Doc, P);
}

// An empty name means that there is no font manager or no such font. Callers use the name for
// sorting and for captions, so neither case is an error.
AnsiString RvFontName(int32_t Font) {
    if (!FontManagerExists()) return {};
    const TRegFont* F = FontManager().Font(Font);
    return F ? F->GetFaceName() : AnsiString();
}

AnsiString RvLanguageName(int32_t Language) { return LangManager().GetLanguageName(Language); }

// The one report being built.
class TRevealBuilder {
public:
    // Scope must lie in 0 to 4, since it indexes the tables above unchecked; BuildRevealText
    // clamps it. The direct-only option is read once here, so one report can't mix the two modes.
    TRevealBuilder(TDoc& Doc, int32_t Scope)
        : D(Doc), S(RevealDocState(Doc)), P(RevealPaneState()), Scope(Scope),
          Direct((RevealFlags() & RevealDirectOnlyBit) != 0) {}

    WideString Build();
    WideString Report();

private:
    TDoc& D;
    TRevealDocState& S;
    // Shared by all documents, unlike S. The common formats stored here by Build are what the
    // groups read.
    TRevealPaneState& P;
    const int32_t Scope;
    const bool Direct;
    // The text so far; the group writers append to it, so the order of their calls is the order on
    // screen.
    WideString R;
    // Set at the start of Report, before a line can ask for it.
    TColor Tint = 0;
    // Counts the lines written in the current group; its parity picks the background of the next
    // one.
    int32_t Block = 0;

    bool ScopeHasIncludes() const { return Scope <= rsSelection; }
    WideString Includes() const { return ScopeHasIncludes() ? RvW(RvIncludes[Scope]) : WideString(); }
    void GroupHeader(int32_t G);
    void FragmentList(const TCompoundFragment& F, const WideString& Key, int32_t Action, int32_t Action2,
                      bool TrailingLine);
    // Gives lines alternating backgrounds: counts 0, 2, 4 get the grey tint, 1, 3, 5 the plain
    // panel colour. Each call advances the count, so it must be called once per line.
    WideString NextTint() { return u"\020" + RvColor((Block++ % 2) == 0 ? Tint : P.PanelColor) + u"\020"; }

    void FontGroup();
    void ParagraphGroup();
    void StylesGroup();
    void LanguageGroup();
    void ObjectsGroup();

    // One line of the font or paragraph group: a set of entries whose fragments coincide.
    struct TLine {
        // Just one of the two formats is filled, depending on the group; the other stays clear.
        TCharFormat Chars;
        TParFormat Pars;
        // Borrowed from the document's collected formatting, so a line must not outlive the next
        // collection. Link targets are clones for that reason.
        const TCompoundFragment* Fragment;
        int32_t Style;
    };
    std::vector<TLine> Lines(bool Characters, const TCharFormat& Uniform, const TParFormat& UniformPars);
    void WriteLine(bool Characters, const TLine& L);
    void WriteDirectView(bool Characters, std::vector<TLine>& Lines);
    WideString LineKey(bool Characters, const TLine& L) const;
    // Whether a value is what the paragraph style of the fragment gives anyway.
    bool EqualsStyle(bool Characters, int32_t Kind, int32_t Value, const TCompoundFragment& F) {
        // A fragment without a style is compared with the default formats, which stay in place
        // when nothing overwrites them.
        const TStyle* Style = D.Styles ? D.Styles->At(RvStyleOfFragment(D, F)) : nullptr;
        TCharFormat Chars = DefaultCharFormat;
        TParFormat Pars = DefaultParFormat;
        if (Style) Style->GetEffectiveFormats(&Chars, &Pars, 0);
        if (Characters) return Chars[Kind] == Value;
        return GetParFormatField(Pars, Kind) == Value;
    }
};

// Writes two links with the same id, one on the open or closed mark and one on the caption, so a
// click on either reaches the same group. The colon shows that content follows.
void TRevealBuilder::GroupHeader(int32_t G) {
    const bool Open = RevealGroupExpanded(G);
    R += RvLink(G, WideString(1, Open ? u'\006' : u'\007'));
    WideString Caption = RvW(RvGroupNames[G]);
    if (Open) Caption += u":";
    R += u"\f\005\002" + RvNum(G) + u"\003" + Caption + u"\f\005";
}

// Writes the expandable list of a fragment's ranges; a single range needs none, as the line's own
// link covers it. The state hangs on a text key because target indices are given out afresh in
// each build, while the expanded keys are kept. Passing 0 for an action leaves its icon out.
void TRevealBuilder::FragmentList(const TCompoundFragment& F, const WideString& Key, int32_t Action,
                                  int32_t Action2, bool TrailingLine) {
    if (F.RangeCount() <= 1) return;
    const bool Open = S.IsExpanded(Key);
    R += u"\u00A0" + RvKeyLink(Open ? 7001 : 7000, 0, Key, RvIcon(Open ? 20 : 19));
    if (Open) {
        R += u":\r";
        for (int32_t I = 0; I < F.RangeCount(); ++I) {
            // Each range gets a target of its own, so its links act on that range and not on the
            // whole fragment.
            const int32_t T = S.AddTarget(*F.GetRange(I));
            R += u"\r      " + RvLink2(8000, T, u"#" + RvBold(RvNum(I + 1)));
            if (Action) R += u" " + RvLink2(Action, T, RvIcon(16));
            if (Action2) R += u" " + RvLink2(Action2, T, RvIcon(15));
        }
    }
    if (TrailingLine) R += u"\r";
}

// Builds the key from the group, the description and the style name. An edit that changes one of
// these gives the line another key, so an opened list shows closed again unless that key had been
// opened too.
WideString TRevealBuilder::LineKey(bool Characters, const TLine& L) const {
    return WideString(Characters ? u"font/" : u"par/") +
           (Characters ? RevealDescription(L.Chars, ClearParFormat) : RevealDescription(ClearCharFormat, L.Pars)) +
           u"/" + RvW(RvStyleName(D, L.Style));
}

// Turns the collected entries of one side into report lines in three steps: drop what is told
// elsewhere, sort, then join the entries that cover the same ranges. If bold and italic lie on the
// same two ranges, one line with both values comes out instead of two.
std::vector<TRevealBuilder::TLine> TRevealBuilder::Lines(bool Characters, const TCharFormat& Uniform,
                                                         const TParFormat& UniformPars) {
    const TRevealedFormatting& C = Characters ? D.RevealedChars : D.RevealedPars;
    struct TEntry {
        int32_t Kind, Value;
        AnsiString Name;
        int32_t Index;
    };
    std::vector<TEntry> Entries;
    for (int32_t I = 0; I < C.Count(); ++I) {
        const int32_t K = C.Kinds[size_t(I)];
        if (Characters) {
            // The language has a group of its own, and character styles are not listed in this
            // one.
            if (K == csLanguage || K == csCharStyle) continue;
            // A value common to the whole scope belongs to the summary sentence, so just the slots
            // that vary within the scope become lines. The direct view has no such sentence and
            // keeps them.
            if (!Direct && Uniform[K] != UnsetInt32) continue;
        } else {
            // The style has its own group. First-line indent and line rule are left out as entries
            // because they are added below to the indent and the spacing they belong to.
            if (K == paStyle || K == paFirstIndent || K == paLineRule) continue;
            if (!Direct && !IsParFormatFieldUnset(UniformPars, K)) continue;
        }
        // In the direct view a value that the paragraph style yields by itself is not direct
        // formatting.
        if (Direct && EqualsStyle(Characters, K, C.Values[size_t(I)], *C.Fragments[size_t(I)])) continue;
        Entries.push_back({K, C.Values[size_t(I)],
                           Characters && K == csFont ? RvFontName(C.Values[size_t(I)]) : AnsiString(), I});
    }
    // Fonts are ordered by name, not by their number in the font table. For other kinds the names
    // are empty on both sides, so the value decides.
    std::stable_sort(Entries.begin(), Entries.end(), [](const TEntry& A, const TEntry& B) {
        if (A.Kind != B.Kind) return A.Kind < B.Kind;
        if (A.Name != B.Name) return A.Name < B.Name;
        return A.Value < B.Value;
    });
    std::vector<TLine> Out;
    // The first entry with a given set of ranges opens a line and later ones join it, so the sort
    // order also settles the order of the lines.
    for (const TEntry& E : Entries) {
        const TCompoundFragment* F = C.Fragments[size_t(E.Index)].get();
        TLine* Line = nullptr;
        for (TLine& L : Out)
            if (L.Fragment->SameRanges(*F)) Line = &L;
        if (!Line) {
            // The pointer is taken after the insertion, because growing the vector may move the
            // lines already in it.
            Out.push_back({ClearCharFormat, ClearParFormat, F, RvStyleOfFragment(D, *F)});
            Line = &Out.back();
        }
        if (Characters) {
            Line->Chars[E.Kind] = E.Value;
        } else {
            SetParFormatField(Line->Pars, E.Kind, E.Value);
            // An indent goes with its first-line indent, a spacing with its rule.
            const int32_t Par = F->GetRange(0)->Start.Par;
            // The companion value is read from the first paragraph of the fragment; the others are
            // not looked at.
            if (const TPar* Pr = D.Par(Par)) {
                if (E.Kind == paLeftIndent) CopyParFormatField(Line->Pars, paFirstIndent, Pr->ParFormat);
                if (E.Kind == paLineSpacing) CopyParFormatField(Line->Pars, paLineRule, Pr->ParFormat);
            }
        }
    }
    return Out;
}

// Writes one line of a group. The count, the description and the icon share a single target for
// the whole fragment, while the list behind them adds one target per range.
void TRevealBuilder::WriteLine(bool Characters, const TLine& L) {
    const int32_t T = S.AddTarget(*L.Fragment);
    const WideString Key = LineKey(Characters, L);
    R += NextTint();
    R += u"\r" + RvLink2(200, T, RvFragments(L.Fragment->RangeCount())) + u" formatted with ";
    if (Characters)
        R += RvLink2(5000, T, RevealDescription(L.Chars, ClearParFormat)) + FontUnavailableNote(L.Chars);
    else
        R += RvLink2(6350, T, RevealDescription(ClearCharFormat, L.Pars));
    if (Direct) R += u" " + RvLink2(Characters ? 6000 : 6100, T, RvIcon(15));
    FragmentList(*L.Fragment, Key, Characters ? 9000 : 10100, Direct ? (Characters ? 10000 : 10200) : 0, false);
}

// Writes the direct-only view, style by style. If a line covers all paragraphs of a style in the
// scope, they are called entirely formatted and the remaining lines follow as partial ones;
// otherwise all lines of the style are listed as fragments.
void TRevealBuilder::WriteDirectView(bool Characters, std::vector<TLine>& All) {
    // Blocks by paragraph style, in the order the styles first appear.
    std::vector<int32_t> Styles;
    for (const TLine& L : All)
        if (std::find(Styles.begin(), Styles.end(), L.Style) == Styles.end()) Styles.push_back(L.Style);
    for (int32_t Style : Styles) {
        // The paragraphs of that style inside the scope.
        TPooledFragment Paragraphs = AcquirePooledFragment();
        // The fragment comes from a pool, so it is emptied before ranges are added.
        Paragraphs->SetRangeCount(0);
        if (S.Scope)
            for (int32_t I = 0; I < S.Scope->RangeCount(); ++I) {
                const TDocRange& Rg = *S.Scope->GetRange(I);
                for (int32_t Pi = Rg.Start.Par; Pi <= Rg.End.Par; ++Pi) {
                    if (D.IsRowEnd(Pi) || RvStyleOfPar(D, Pi) != Style) continue;
                    TDocRange One;
                    // Only the outer paragraphs are cut to the scope; those between are taken
                    // whole. A scope from 2:5 to 4:3 gives paragraph 2 from offset 5 to its end,
                    // all of paragraph 3, and paragraph 4 up to offset 3.
                    RangeFromOffsets(Pi, Pi == Rg.Start.Par ? Rg.Start.Offset : 0, Pi,
                                     Pi == Rg.End.Par ? Rg.End.Offset : D.ParLength(Pi), One);
                    Paragraphs->InsertRange(Paragraphs->RangeCount(), One);
                }
            }
        // The ranges were added one per paragraph. This has to come before the target is cloned
        // and before SameRanges compares them with the collected fragments.
        Paragraphs->Normalize();
        const int32_t ParTarget = S.AddTarget(*Paragraphs);
        const WideString Name = RvW(RvStyleName(D, Style));
        TCharFormat EntireChars = ClearCharFormat;
        TParFormat EntirePars = ClearParFormat;
        bool Entire = false;
        const TCompoundFragment* EntireFragment = nullptr;
        // Lines has already joined entries with equal ranges, so at most one line can match here,
        // and the pointer remembered is enough to leave that line out further down.
        for (const TLine& L : All)
            if (L.Style == Style && L.Fragment->SameRanges(*Paragraphs)) {
                Entire = true;
                EntireFragment = L.Fragment;
                CharFormatOverwriteSet(EntireChars, L.Chars);
                ParFormatOverwriteSet(EntirePars, L.Pars);
            }
        const int32_t StyleLink = Characters ? 62 : 63;
        R += u"\r\020" + RvColor(Tint) + u"\020\rThe " + RvBold(RvLink2(StyleLink, Style, Name)) + u" " +
             RvLink2(10500, ParTarget, u"paragraphs");
        if (Entire) {
            const int32_t T = S.AddTarget(*EntireFragment);
            R += u" are \016" + RvColor(RvRed) + u"\016entirely formatted\016\016 with the following direct formatting:\r\r\020" +
                 RvColor(P.PanelColor) + u"\020\024\r";
            if (Characters)
                R += RvLink2(5000, T, RevealDescription(EntireChars, ClearParFormat)) + FontUnavailableNote(EntireChars) +
                     u" " + RvLink2(6000, T, RvIcon(15)) + u" " + RvLink2(6200, T, RvIcon(18));
            else
                R += RvLink2(6350, T, RevealDescription(ClearCharFormat, EntirePars)) + u" " +
                     RvLink2(6100, T, RvIcon(15)) + u" " + RvLink2(6220, T, RvIcon(18));
            R += u"\024";
            bool Header = false;
            // The second heading is written with the first remaining line, so it doesn't appear
            // when there is none. The same flag decides whether the block is closed after the
            // loop.
            for (const TLine& L : All) {
                if (L.Style != Style || L.Fragment == EntireFragment) continue;
                if (!Header) {
                    R += u"\r\rThe " + RvBold(Name) +
                         u" paragraphs are also partially formatted with the following direct formatting:\r\024";
                    Header = true;
                }
                WriteLine(Characters, L);
            }
            if (Header) R += u"\024";
        } else {
            R += u" include fragments with direct formatting:\r\r\020" + RvColor(P.PanelColor) + u"\020\024";
            for (const TLine& L : All)
                if (L.Style == Style) WriteLine(Characters, L);
            R += u"\024";
        }
        R += u"\r";
    }
}

// In the normal view this writes a sentence with what the whole scope shares, then a line for each
// formatting that varies. In the direct view it writes the blocks by style, or a note that there
// is nothing direct.
void TRevealBuilder::FontGroup() {
    const TCharFormat& Common = P.CommonChars;
    std::vector<TLine> All = Lines(true, Common, P.CommonPars);
    if (!Direct) {
        // Works on a copy, since the pane state must keep the full common format for whoever reads
        // it after the build.
        TCharFormat Uniform = Common;
        Uniform[csLanguage] = UnsetInt32;
        Uniform[csCharStyle] = UnsetInt32;
        // Values equal to the defaults would only lengthen the sentence, so they are dropped; font
        // and size are named in any case. A dropped value gets no line either, because Lines skips
        // what is uniform.
        for (int Slot = 0; Slot < CharFormatSlotCount; ++Slot)
            if (Slot != csFont && Slot != csSize && Uniform[Slot] == DefaultCharFormat[Slot]) Uniform[Slot] = UnsetInt32;
        if (!CharFormatIsClear(Uniform))
            R += RvW(RvFormattedWith[Scope]) + RvLink(4900, RevealDescription(Uniform, ClearParFormat)) +
                 FontUnavailableNote(Uniform) + u".";
        if (!All.empty()) {
            R += Includes();
            for (const TLine& L : All) WriteLine(true, L);
        }
    } else if (All.empty()) {
        R += u"\017\rNo direct font formatting. The font formatting of " + RvW(RvScopeNames[Scope]) +
             u" completely corresponds to the font formatting of the associated paragraph style(s).\017";
    } else {
        WriteDirectView(true, All);
    }
    // An empty pair ends the background colour that the lines above switched on, so it doesn't run
    // into the next group.
    R += u"\020\020";
}

// The paragraph counterpart of FontGroup, with the same split into summary, varying lines and
// direct view.
void TRevealBuilder::ParagraphGroup() {
    std::vector<TLine> All = Lines(false, P.CommonChars, P.CommonPars);
    if (!Direct) {
        TParFormat Uniform = P.CommonPars;
        for (int A = 0; A < ParAttrCount; ++A) {
            // Style, list attributes and outline level are kept out of the summary even when
            // uniform. Other attributes go if they equal the defaults. The test for unset comes
            // first, so that a mixed value isn't compared with a default.
            if (A == paStyle || (A >= paList && A <= paCollapsed) || A == paOutlineLevel)
                UnsetParFormatField(Uniform, A);
            else if (!IsParFormatFieldUnset(Uniform, A) && GetParFormatField(Uniform, A) == GetParFormatField(DefaultParFormat, A))
                UnsetParFormatField(Uniform, A);
        }
        if (!ParFormatIsClear(Uniform))
            R += RvW(RvFormattedWith[Scope]) + RvLink(6250, RevealDescription(ClearCharFormat, Uniform)) + u".";
        if (!All.empty()) {
            R += Includes();
            for (const TLine& L : All) WriteLine(false, L);
        }
    } else if (All.empty()) {
        R += u"\017\rNo direct paragraph formatting. The paragraph formatting of " +
             RvW(RvScopeNames[Scope]) + u" completely corresponds to the paragraph formatting of the associated paragraph style(s).\017";
    } else {
        WriteDirectView(false, All);
    }
    R += u"\020\020";
}

// Names the style at the caret, or lists the styles in the scope with their fragments. Either way
// the styles unused in the whole document follow, whatever the scope is.
void TRevealBuilder::StylesGroup() {
    if (Scope == rsCaret) {
        const int32_t Style = RvStyleOfPar(D, D.Caret.Par);
        R += u"\rThe text at the current cursor position is formatted with the " +
             RvBold(RvLink2(60, Style, RvW(RvStyleName(D, Style)))) + u" style.";
    } else if (S.Scope) {
        // Each style's paragraphs inside the scope.
        std::map<int32_t, TPooledFragment> ByStyle;
        // The paragraphs are visited in order and sorted into one fragment per style. End-of-row
        // marks are no text and are skipped.
        for (int32_t I = 0; I < S.Scope->RangeCount(); ++I) {
            const TDocRange& Rg = *S.Scope->GetRange(I);
            for (int32_t Pi = Rg.Start.Par; Pi <= Rg.End.Par; ++Pi) {
                if (D.IsRowEnd(Pi)) continue;
                const int32_t Style = RvStyleOfPar(D, Pi);
                // The first access creates an empty handle, which is filled just below.
                TPooledFragment& F = ByStyle[Style];
                if (!F) {
                    F = AcquirePooledFragment();
                    F->SetRangeCount(0);
                }
                TDocRange One;
                RangeFromOffsets(Pi, Pi == Rg.Start.Par ? Rg.Start.Offset : 0, Pi,
                                 Pi == Rg.End.Par ? Rg.End.Offset : D.ParLength(Pi), One);
                // Neighbouring paragraphs of one style grow into a single range, provided the last
                // range reaches the end of the paragraph before and this one starts at offset 0.
                // Paragraphs 3, 4 and 5 in one style therefore count as 1 fragment, not 3.
                if (F->RangeCount() > 0 && F->LastRange->End.Par == Pi - 1 && One.Start.Offset == 0 &&
                    F->LastRange->End.Offset >= D.ParLength(Pi - 1))
                    F->LastRange->End = One.End;
                else
                    F->InsertRange(F->RangeCount(), One);
            }
        }
        std::vector<std::pair<AnsiString, int32_t>> Names;
        for (auto& [Style, F] : ByStyle) Names.push_back({RvStyleName(D, Style), Style});
        // Pairs compare by name first and by style index second, so equal names still have a fixed
        // order.
        std::sort(Names.begin(), Names.end());
        R += Includes();
        for (auto& [Name, Style] : Names) {
            const TCompoundFragment& F = *ByStyle[Style];
            const int32_t T = S.AddTarget(F);
            R += u"\r" + RvLink2(200, T, RvFragments(F.RangeCount())) + u" formatted with the " +
                 RvLink2(70, T, RvBold(RvW(Name))) + u" style";
            // The key holds the style's index, so renaming a style leaves its list open.
            FragmentList(F, u"style/" + RvNum(Style), 71, 0, false);
        }
    }
    // The unused styles.
    P.StyleNames.clear();
    const std::vector<int32_t> Unused = UnusedStyles(D);
    if (Unused.empty()) return;
    R += u"\r\r   ";
    GroupHeader(rgUnusedStyles);
    // Filled even while the subgroup is closed. The flag is false for style 0, which gets no
    // delete icon below either.
    for (int32_t Index : Unused) P.StyleNames.push_back({RvStyleName(D, Index), Index != 0});
    if (!RevealGroupExpanded(rgUnusedStyles)) return;
    R += u"\r\025";
    std::vector<std::pair<AnsiString, int32_t>> Sorted;
    for (int32_t Index : Unused) Sorted.push_back({RvStyleName(D, Index), Index});
    std::sort(Sorted.begin(), Sorted.end());
    for (auto& [Name, Index] : Sorted) {
        R += u"\r" + RvBold(RvLink2(61, Index, RvW(Name)));
        if (Index != 0) R += u" " + RvLink2(65, Index, RvIcon(17));
    }
    // The link needs something to delete: a list holding nothing but style 0 has size 1 and first
    // index 0, so it is left out.
    if (Sorted.size() > 1 || Sorted.front().second != 0) R += u"\r\r" + RvLink(66, u"Delete all unused styles");
    R += u"\025";
}

// A language common to the whole scope gives one sentence and ends the group. Otherwise each
// language found gets a line, sorted by name.
void TRevealBuilder::LanguageGroup() {
    if (P.CommonChars[csLanguage] != UnsetInt32) {
        const int32_t L = P.CommonChars[csLanguage];
        const char* Lead[5] = {"\rThe document is marked as belonging to the ",
                               "\rThe active header is marked as belonging to the ",
                               "\rThe active footer is marked as belonging to the ",
                               "\rThe selection is marked as belonging to the ",
                               "\rThe text at current cursor position is marked as belonging to the "};
        R += RvW(Lead[Scope]) + RvLink(11000, SpellcheckerIcon(L) + RvNoBreak(RvW(RvLanguageName(L)))) + u" language.";
        return;
    }
    std::vector<std::pair<AnsiString, int32_t>> Entries;
    const TRevealedFormatting& C = D.RevealedChars;
    // The index into the collection travels with the name, so that the fragment and the value can
    // be found again after sorting.
    for (int32_t I = 0; I < C.Count(); ++I)
        if (C.Kinds[size_t(I)] == csLanguage) Entries.push_back({RvLanguageName(C.Values[size_t(I)]), I});
    std::sort(Entries.begin(), Entries.end());
    if (Entries.empty()) return;
    R += Includes();
    for (auto& [Name, I] : Entries) {
        const TCompoundFragment& F = *C.Fragments[size_t(I)];
        const int32_t T = S.AddTarget(F);
        const WideString Key = u"lang/" + RvW(Name);
        R += u"\r" + RvKeyLink(200, T, Key, RvFragments(F.RangeCount())) + u" associated with the " +
             RvLink2(12000, T, SpellcheckerIcon(C.Values[size_t(I)]) + RvNoBreak(RvW(Name))) + u" language";
        FragmentList(F, Key, 13000, 0, false);
    }
}

// Lists what the scope contains besides plain text, from three sources: the collected special
// characters, shapes and tables, the field walk of CollectKindFragment, and the collected fields
// by type. Each target is also noted by kind or field type, so it can be found without parsing the
// text.
void TRevealBuilder::ObjectsGroup() {
    bool Listed = false;
    // -1 marks a kind that the report doesn't list, and Target() answers it with null.
    S.KindTargets.fill(-1);
    S.FieldTargets.clear();
    // Writes the line of one kind and records its target. Empty fragments write nothing and leave
    // Listed as it was.
    auto Kind = [&](int32_t K, int32_t LinkId, const TCompoundFragment& F, const WideString& Key) {
        if (F.RangeCount() == 0 || IsFragmentEmpty(&F)) return;
        const int32_t T = S.AddTarget(F);
        S.KindTargets[size_t(K)] = T;
        R += u"\r   " + RvLink2(LinkId, T, RvW(RevealObjectKindNames[K]) + u": " + RvBold(RvNum(F.RangeCount())));
        FragmentList(F, Key, 0, 0, false);
        Listed = true;
    };
    // One scratch fragment serves all the walks below. That works because AddTarget stores a
    // clone, so refilling it doesn't disturb targets already given out.
    TPooledFragment Work = AcquirePooledFragment();
    for (int32_t K = 0; K < 14; ++K) {
        const int32_t E = D.RevealedSpecials.Find(RvSpecialCodes[K], RvSpecialCodes[K]);
        if (E < 0) continue;
        Kind(K, 1000 + K, *D.RevealedSpecials.Fragments[size_t(E)], u"obj/" + RvNum(K));
    }
    if (!D.RevealedShapes.empty()) {
        // Shapes are counted as objects and not as text ranges, so their links carry the shape's
        // index in the collected list instead of a target index.
        const int32_t Count = int32_t(D.RevealedShapes.size());
        R += u"\r   " + RvLink(4100, RvW(RevealObjectKindNames[rokFloatingPictures]) + u": " + RvBold(RvNum(Count)));
        if (Count > 1) {
            const bool Open = S.IsExpanded(u"shapes");
            R += u"\u00A0" + RvKeyLink(Open ? 7001 : 7000, 0, u"shapes", RvIcon(Open ? 20 : 19));
            if (Open) {
                R += u":\r";
                for (int32_t I = 0; I < Count; ++I) R += u"\r      " + RvLink2(4101, I, u"#" + RvBold(RvNum(I + 1)));
            }
        }
        Listed = true;
    }
    {
        const int32_t E = D.RevealedSpecials.Find(RvHorizontalLineCode, RvHorizontalLineCode);
        if (E >= 0) Kind(rokHorizontalLines, 1000 + rokHorizontalLines, *D.RevealedSpecials.Fragments[size_t(E)], u"obj/15");
    }
    if (D.RevealedTables && D.RevealedTables->RangeCount() > 0)
        Kind(rokTables, 1000 + rokTables, *D.RevealedTables, u"obj/16");
    if (S.Scope) {
        // These kinds are not special characters in the collection; they are found by walking the
        // document's fields.
        for (int32_t K : {int32_t(rokFootnotes), int32_t(rokEndnotes), int32_t(rokDropCaps)}) {
            CollectKindFragment(D, *S.Scope, K, *Work);
            if (Work->RangeCount() > 0) Kind(K, 1000 + K, *Work, u"obj/" + RvNum(K));
        }
        // Hyperlinks are a field type, so they use the 3000 range of ids and are noted among the
        // field targets, not among the kind targets.
        CollectKindFragment(D, *S.Scope, 3000 + ftHyperlink, *Work);
        if (Work->RangeCount() > 0) {
            const int32_t T = S.AddTarget(*Work);
            S.FieldTargets.push_back({3000 + ftHyperlink, T});
            R += u"\r   " + RvLink2(3000 + ftHyperlink, T,
                                    RvW(RevealObjectKindNames[rokHyperlinks]) + u": " + RvBold(RvNum(Work->RangeCount())));
            FragmentList(*Work, u"hlinks", 0, 0, false);
            Listed = true;
        }
    }
    // Fields by type name.
    std::vector<std::pair<AnsiString, int32_t>> Types;
    // Gathers each field type once, however many fields have it. Hyperlinks already have their own
    // line above.
    for (TField* F : D.RevealedFields)
        if (F->Kind == fkField && F->FieldType != ftHyperlink) {
            const AnsiString Name = FieldTypeKeyword(F->FieldType);
            if (std::find(Types.begin(), Types.end(), std::make_pair(Name, int32_t(F->FieldType))) == Types.end())
                Types.push_back({Name, F->FieldType});
        }
    std::sort(Types.begin(), Types.end());
    if (!Types.empty() && S.Scope) {
        R += u"\r   ";
        GroupHeader(rgFields);
        if (RevealGroupExpanded(rgFields)) {
            R += u"\r\025";
            for (auto& [Name, Type] : Types) {
                // The walk runs only while the subgroup is open, so a closed one costs nothing and
                // leaves no field targets.
                CollectKindFragment(D, *S.Scope, 3000 + Type, *Work);
                const int32_t T = S.AddTarget(*Work);
                S.FieldTargets.push_back({3000 + Type, T});
                R += u"\r" + RvLink2(3000 + Type, T, RvW(Name) + u": " + RvBold(RvNum(Work->RangeCount())));
                FragmentList(*Work, u"fld/" + RvNum(Type), 0, 0, false);
            }
            R += u"\025";
        }
        Listed = true;
    }
    if (Listed && !D.RevealedBrokenRefs.empty()) {
        R += u"\r\r   \016" + RvColor(RvRed) + u"\016";
        GroupHeader(rgBrokenLinks);
        R += u"\016\016";
        if (RevealGroupExpanded(rgBrokenLinks)) {
            R += u"\r\024";
            int32_t N = 0;
            // Each reference gets its own target and a running number from 1; here there is no
            // count line with a list to open.
            for (TField* F : D.RevealedBrokenRefs) {
                TDocRange Range;
                D.GetFieldRange(*F, Range);
                R += u" " + RvLink2(8000, S.AddTarget(Range), u"#" + RvBold(RvNum(++N)));
            }
            R += u"\025";
        }
    }
    if (!Listed) {
        const WideString Name = RvW(RvScopeCapitals[Scope]);
        R += u"\017\r" + Name + u" contains no objects or special characters.\017";
    }
}

// Runs the groups in their fixed order. The tint is worked out first because the lines need it.
WideString TRevealBuilder::Report() {
    Tint = PaneGreyTint(P.PanelColor, P.DarkInterface);
    const int32_t Order[5] = {rgFont, rgParagraph, rgStyles, rgLanguage, rgObjects};
    for (int32_t G : Order) {
        if (!R.empty()) R += u"\r";
        R += u"\r\021\r";
        GroupHeader(G);
        // A closed group shows just its header: its writer isn't called and makes no targets.
        if (!RevealGroupExpanded(G)) continue;
        R += u"\r";
        // Restarted so that the first line of each group has the grey background.
        Block = 0;
        switch (G) {
        case rgFont: FontGroup(); break;
        case rgParagraph: ParagraphGroup(); break;
        case rgStyles: StylesGroup(); break;
        case rgLanguage: LanguageGroup(); break;
        default: ObjectsGroup(); break;
        }
    }
    R += u"\r\r";
    return R;
}

// Without a usable selection the OK caption is written as plain text instead of a link, so there
// is nothing to click. Cancel stays a link.
WideString RvCompareButtons(TDoc& Doc, bool CanRecord) {
    (void)Doc;
    WideString T = u"\r\rOr click the \fCancel\f button below to cancel comparing formatting.\r\r\r\026\r\f";
    T += CanRecord ? RvLink(20000, u"[    OK    ]") : WideString(u"\017[    OK    ]\017");
    T += u"       " + RvLink(20001, u"[  Cancel  ]") + u"\026\f\r\r";
    return T;
}

// Describes how the two recorded fragments differ; empty if one of them is missing. For each
// fragment it names just the values that differ from the other, and offers to apply them there.
WideString RvCompareResult(TDoc& Doc, TRevealDocState& S, TRevealPaneState& P) {
    if (!S.Fragment1 || !S.Fragment2) return {};
    const TCompoundFragment* F[2] = {S.Fragment1.get(), S.Fragment2.get()};
    const int32_t Targets[2] = {S.AddTarget(*F[0]), S.AddTarget(*F[1])};
    // The full common formats go into the pane state, where they outlast this call. The comparison
    // below uses copies without the list details.
    for (int I = 0; I < 2; ++I) {
        P.CompareChars[size_t(I)] = Doc.GetCommonCharFormat(*F[I]);
        P.ComparePars[size_t(I)] = Doc.GetCommonParFormat(*F[I]);
    }
    TParFormat Pars[2] = {P.ComparePars[0], P.ComparePars[1]};
    for (TParFormat& X : Pars) NeutraliseListDetails(X);
    WideString T;
    if (CharFormatsEqual(P.CompareChars[0], P.CompareChars[1]) && ParFormatsEqual(Pars[0], Pars[1])) {
        T += u"\rThe selected " + RvLink2(200, Targets[0], u"fragment\u00A0\f#1\f") + u" and " +
             RvLink2(200, Targets[1], u"fragment\u00A0\f#2\f") + u" are identically formatted.";
    } else {
        T += u"\r\fFormatting differences:\f";
        for (int I = 0; I < 2; ++I) {
            const int O = 1 - I;
            // Starts clear, so slots that are equal on both sides stay out of the description. A
            // slot that is mixed within this fragment comes over as unset and adds no text.
            TCharFormat Chars = ClearCharFormat;
            for (int Slot = 0; Slot < CharFormatSlotCount; ++Slot)
                if (P.CompareChars[size_t(I)][Slot] != P.CompareChars[size_t(O)][Slot])
                    Chars[Slot] = P.CompareChars[size_t(I)][Slot];
            // The style is compared apart from the other attributes because it is shown as a link
            // by name.
            const int32_t StyleI = GetParFormatField(Pars[I], paStyle), StyleO = GetParFormatField(Pars[O], paStyle);
            TParFormat ParDiff = ClearParFormat;
            for (int A = 0; A < ParAttrCount; ++A)
                if (A != paStyle && GetParFormatField(Pars[I], A) != GetParFormatField(Pars[O], A))
                    CopyParFormatField(ParDiff, A, Pars[I]);
            AnsiString CharText, ParText;
            DescribeFormatting(Chars, ClearParFormat, ", ", CharText, dfSwitchedOff);
            DescribeFormatting(ClearCharFormat, ParDiff, ", ", ParText, dfSwitchedOff);
            // An unset style has no name to show, so it isn't reported for this fragment.
            const bool StyleDiffers = StyleI != StyleO && StyleI != UnsetInt32;
            // Happens when the differing values are mixed on this side: there is nothing definite
            // to state or to apply, so the sentence is left out.
            if (CharText.empty() && ParText.empty() && !StyleDiffers) continue;
            T += u"\r\rThe " + RvLink2(200, Targets[I], u"fragment \f#" + RvNum(I + 1) + u"\f") + u" is formatted with ";
            bool First = true;
            // Puts a comma before each part except the first, whichever of the three parts are
            // present.
            auto Sep = [&] {
                if (!First) T += u", ";
                First = false;
            };
            if (!CharText.empty()) {
                Sep();
                T += RvLink2(5000, Targets[I], RvW(CharText));
            }
            if (!ParText.empty()) {
                Sep();
                T += RvLink2(6350, Targets[I], RvW(ParText));
            }
            if (StyleDiffers) {
                Sep();
                T += RvLink2(70, Targets[I], u"the \"" + RvW(RvStyleName(Doc, StyleI)) + u"\" style");
            }
            // The link's number is the source fragment, counted from 1, while the caption names
            // the other one: for I = 0 it is 20005:1 with the text "to the fragment #2".
            T += u".\025\r\r" + RvLink2(20005, I + 1, u"\fApply the above formatting to the fragment #" + RvNum(O + 1) + u".\f") +
                 u"\025";
        }
    }
    // A value with no common setting means that the fragment is formatted unevenly. The reader is
    // told, since such values are missing from the descriptions above.
    const bool Mixed[2] = {IsCharFormatMixed(P.CompareChars[0]) || IsParFormatMixed(P.ComparePars[0]),
                           IsCharFormatMixed(P.CompareChars[1]) || IsParFormatMixed(P.ComparePars[1])};
    if (Mixed[0] && Mixed[1]) {
        T += u"\r\rNote that both selected fragments include differently formatted subfragments.";
    } else if (Mixed[0] || Mixed[1]) {
        const int I = Mixed[0] ? 0 : 1;
        T += u"\r\rNote that the selected " + RvLink2(200, Targets[I], u"fragment\u00A0\f#" + RvNum(I + 1) + u"\f") +
             u" includes differently formatted subfragments.";
    }
    T += u"\026\r\r\r\r\f" + RvLink(20001, u"[  Close  ]") + u"\f\026\r\r";
    return T;
}

// Keyed by the document's address, so an entry has to go when its document does; otherwise a later
// document at the same address would take over its state. References into a map stay valid while
// other documents are added.
std::map<const TDoc*, TRevealDocState>& RvDocStates() {
    static std::map<const TDoc*, TRevealDocState> States;
    return States;
}

} // namespace

TRevealDocState::TRevealDocState() { KindTargets.fill(-1); }
TRevealDocState::~TRevealDocState() = default;
TRevealDocState::TRevealDocState(TRevealDocState&&) noexcept = default;
TRevealDocState& TRevealDocState::operator=(TRevealDocState&&) noexcept = default;

bool TRevealDocState::IsExpanded(const WideString& Key) const {
    return std::find(ExpandedKeys.begin(), ExpandedKeys.end(), Key) != ExpandedKeys.end();
}

// Repeating a call changes nothing: a key is not added twice, so erasing one entry is enough to
// close the list.
void TRevealDocState::ToggleExpanded(const WideString& Key, bool Expand) {
    auto It = std::find(ExpandedKeys.begin(), ExpandedKeys.end(), Key);
    if (Expand && It == ExpandedKeys.end()) ExpandedKeys.push_back(Key);
    if (!Expand && It != ExpandedKeys.end()) ExpandedKeys.erase(It);
}

// Out-of-range indices, including the -1 used for "no target", give null, so the caller has to
// test the result.
const TCompoundFragment* TRevealDocState::Target(int32_t Index) const {
    if (Index < 0 || Index >= int32_t(Targets.size())) return nullptr;
    return Targets[size_t(Index)].get();
}

// Stores a copy, so the target doesn't follow later changes of the fragment passed in. The index
// holds until the next build empties the list.
int32_t TRevealDocState::AddTarget(const TCompoundFragment& Fragment) {
    Targets.emplace_back(CloneFragment(Fragment));
    return int32_t(Targets.size()) - 1;
}

int32_t TRevealDocState::AddTarget(const TDocRange& Range) {
    TPooledFragment F = AcquirePooledFragment();
    F->SetSingleRange(Range.Start.Par, Range.Start.Offset, Range.End.Par, Range.End.Offset);
    Targets.push_back(std::move(F));
    return int32_t(Targets.size()) - 1;
}

// Creates an empty state the first time a document is asked for.
TRevealDocState& RevealDocState(TDoc& Doc) { return RvDocStates()[&Doc]; }

void ForgetRevealDocState(TDoc& Doc) { RvDocStates().erase(&Doc); }

TRevealPaneState& RevealPaneState() {
    static TRevealPaneState State;
    return State;
}

TRevealReportHooks& RevealReportHooks() {
    static TRevealReportHooks Hooks;
    return Hooks;
}

uint32_t RevealFlags() { return uint32_t(Options.Internal.Flags); }

// One bit per group: the value 5, binary 101, means that groups 0 and 2 are open.
bool RevealGroupExpanded(int32_t Group) { return (Options.Internal.RevealCategories >> Group) & 1; }

// With the whole-document option on, the selection is ignored and the scope is the main text, or
// the header or footer being edited. With it off, the selection is used, or the caret when nothing
// is selected.
int32_t RevealReportScope(TDoc& Doc) {
    if (RevealFlags() & RevealWholeDocumentBit) {
        if (!Doc.EditedHeaderFooter) return rsDocument;
        // Story kinds: 0 even header, 1 odd header, 2 even footer, 3 odd footer,
        // 4 first-page header, 5 first-page footer.
        const int32_t Kind = Doc.EditedHeaderFooter->FieldType;
        return Kind == 0 || Kind == 1 || Kind == 4 ? rsHeader : rsFooter;
    }
    return Doc.HasSelection() ? rsSelection : rsCaret;
}

// Fills Out with the text a scope stands for. It returns false just for a selection or caret in
// the end-of-row context, and Out is then left without ranges.
bool RevealScopeFragment(TDoc& Doc, int32_t Scope, TCompoundFragment& Out) {
    Out.SetRangeCount(0);
    if (Scope <= rsFooter) {
        TPooledFragment All = AcquirePooledFragment();
        if (Scope != rsDocument && Doc.EditedHeaderFooter) {
            TDocRange R;
            Doc.GetFieldRange(*Doc.EditedHeaderFooter, R);
            All->SetSingleRange(R.Start.Par, R.Start.Offset, R.End.Par, R.End.Offset);
        } else {
            Doc.GetTextStoriesFragment(*All);
        }
        // Paragraphs hidden under collapsed headings are left out.
        for (int32_t I = 0; I < All->RangeCount(); ++I) {
            const TDocRange& R = *All->GetRange(I);
            int32_t From = -1;
            // Runs one step past the last paragraph, so that a run still open there is closed by
            // the same code. With paragraphs 2 to 6 and 4 hidden, step 4 writes 2 to 3 and step 7
            // writes 5 to 6.
            for (int32_t P = R.Start.Par; P <= R.End.Par + 1; ++P) {
                const bool Take = P <= R.End.Par && !Doc.IsParHidden(P);
                if (Take && From < 0) From = P;
                if (!Take && From >= 0) {
                    TDocRange Part;
                    // The range's own offsets apply just at its two ends; where a hidden paragraph
                    // cuts it, whole paragraphs are taken.
                    RangeFromOffsets(From, From == R.Start.Par ? R.Start.Offset : 0, P - 1,
                                     P - 1 == R.End.Par ? R.End.Offset : Doc.ParLength(P - 1), Part);
                    Out.InsertRange(Out.RangeCount(), Part);
                    From = -1;
                }
            }
        }
        // If everything is hidden, an empty range at the start stands in, so that later steps find
        // at least one range.
        if (Out.RangeCount() == 0) Out.SetSingleRange(0, 0, 0, 0);
        return true;
    }
    if (Doc.IsTableRowContext()) return false;
    if (Scope == rsSelection) {
        Out.AssignMemory(*Doc.Selection);
        return true;
    }
    // The caret widened to one character on each side where the paragraph has them.
    const TDocPos C = Doc.Caret;
    const int32_t Length = Doc.ParLength(C.Par);
    // In a paragraph of length 10 a caret at 4 gives 3 to 5, and one at 0 gives 0 to 1. The upper
    // end stops at length minus 1, so length 1 gives 0 to 0.
    const int32_t From = std::max(0, C.Offset - 1);
    const int32_t To = std::min(std::max(Length - 1, 0), C.Offset + 1);
    Out.SetSingleRange(C.Par, From, C.Par, std::max(From, To));
    return true;
}

// Chooses between the compare prompts, the compare result and the report. Only the report path
// analyses the document and renews the common formats in the pane state.
WideString TRevealBuilder::Build() {
    // From here on the links of the text shown before no longer match the list, so the new text
    // has to replace it.
    S.Targets.clear();
    S.KindTargets.fill(-1);
    S.FieldTargets.clear();
    if (S.CompareState == 1 || S.CompareState == 2) {
        WideString T;
        if (S.CompareState == 1) {
            T = u"\rPlease select the \ffirst fragment\f in the document whose formatting you would like to compare, "
                u"then click the \fOK\f button below.";
        } else {
            // If the first fragment is missing the link gets -1, which Target() answers with null.
            const int32_t F1 = S.Fragment1 ? S.AddTarget(*S.Fragment1) : -1;
            T = u"\rThe " + RvLink2(200, F1, u"first selection fragment") +
                u" has been recorded.\r\rPlease select the \fsecond fragment\f in the document whose formatting you "
                u"would like to compare to the previously selected fragment, then click the \fOK\f button below.";
        }
        // End-of-row marks alone can't be recorded as a fragment to compare.
        const bool CanRecord = D.HasSelection() && !D.IsTableRowContext();
        return T + RvCompareButtons(D, CanRecord);
    }
    if (S.CompareState == 3) return RvCompareResult(D, S, P);

    if (!S.Scope) S.Scope = AcquirePooledFragment();
    P.Scope = Scope;
    if (!RevealScopeFragment(D, Scope, *S.Scope)) {
        // Dropped so that an absent scope marks the state as having no report; the refresh routine
        // tests this before it reuses a text.
        S.Scope.reset();
        return u"\017The formatting information is unavailable because the selected fragment in the active "
               u"document contains only \"end of row\" characters.";
    }
    // The scope is always a range of real text (the caret's neighbours at a
    // bare caret), so its runs give the formats.
    D.CollectRevealedFormattingWith(*S.Scope, RevealFlags() | RevealWholeDocumentBit);
    // Counts real analyses: compare texts and reused reports don't raise it.
    ++S.Analyses;
    // Must come after the scope is resolved and before Report, because the groups read these
    // values to tell uniform formatting from varying.
    P.CommonChars = D.GetCommonCharFormat(*S.Scope);
    P.CommonPars = D.GetCommonParFormat(*S.Scope);
    P.Language = P.CommonChars[csLanguage];
    WideString Head = u"\r" + RvLink(50, WideString(1, Direct ? u'\011' : u'\010')) +
                      u" Report only direct formatting (i.e. the formatting that doesn't match the formatting of the "
                      u"corresponding paragraph styles)";
    R = Head;
    return Report();
}

// Clamps the scope because the builder uses it as an index into its five-entry tables.
WideString BuildRevealText(TDoc& Doc, int32_t Scope) {
    TRevealBuilder Builder(Doc, std::clamp(Scope, 0, 4));
    return Builder.Build();
}

// Returns the stored report when nothing it depends on has changed, and builds it anew otherwise.
// That spares a whole-document analysis on a refresh.
WideString RevealTextForRefresh(TDoc& Doc, int32_t Scope) {
    TRevealDocState& S = RevealDocState(Doc);
    TRevealPaneState& P = RevealPaneState();
    Scope = std::clamp(Scope, 0, 4);
    // Selection, caret and compare texts are rebuilt on each refresh, as the stamp holds neither
    // the caret nor the selection. Clearing it keeps the next whole-document refresh from taking
    // up targets that this build has replaced.
    if (Scope > rsFooter || S.CompareState != 0) {
        S.BuiltStamp.clear();
        return BuildRevealText(Doc, Scope);
    }
    // Every edit, undo and redo moves the serials of the document's history; the
    // rest is what the report depends on besides the text.
    const std::vector<uint64_t> Stamp = {
        Doc.LastOperationSerial(), Doc.NextRedoSerial(), uint64_t(int64_t(Doc.UndoIndex)),
        uint64_t(Doc.ParCount()), uint64_t(Scope), RevealFlags(), Options.Internal.RevealCategories,
        uint64_t(reinterpret_cast<uintptr_t>(Doc.EditedHeaderFooter)), uint64_t(Doc.CollapsedRangeCount()),
        uint64_t(reinterpret_cast<uintptr_t>(Doc.RevealedFragment.get())), uint64_t(Doc.Styles ? Doc.Styles->Count() : 0),
        uint64_t(P.PanelColor), P.DarkInterface ? 1u : 0u};
    // The opened lists are compared apart from the stamp because they are texts, not numbers.
    if (!S.BuiltStamp.empty() && S.BuiltStamp == Stamp && S.BuiltKeys == S.ExpandedKeys && S.Scope) {
        // The pane state is shared by all documents, so another document's report may have
        // overwritten it; the values belonging to this text are put back.
        P.Scope = Scope;
        P.CommonChars = S.BuiltChars;
        P.CommonPars = S.BuiltPars;
        P.Language = S.BuiltChars[csLanguage];
        P.StyleNames = S.BuiltStyleNames;
        return S.Text;
    }
    S.Text = BuildRevealText(Doc, Scope);
    S.BuiltStamp = Stamp;
    // The analysis made the document keep a new fragment of what it collected.
    S.BuiltStamp[9] = uint64_t(reinterpret_cast<uintptr_t>(Doc.RevealedFragment.get()));
    // Stored after the build, together with the values that a later reuse puts back into the pane
    // state.
    S.BuiltKeys = S.ExpandedKeys;
    S.BuiltChars = P.CommonChars;
    S.BuiltPars = P.CommonPars;
    S.BuiltStyleNames = P.StyleNames;
    return S.Text;
}

// Answers yes when in doubt: without a font manager, or for a font it doesn't know, no warning
// should appear.
bool FontTableEntryInstalled(int32_t Font) {
    if (!FontManagerExists()) return true;
    const TRegFont* F = FontManager().Font(Font);
    return !F || F->Installed;
}

// Empty for a format that names no font. The check goes through the hook, so a replaced hook
// decides about the warning.
WideString FontUnavailableNote(const TCharFormat& Format) {
    const int32_t Font = Format[csFont];
    if (Font == UnsetInt32) return {};
    if (RevealReportHooks().FontInstalled(Font)) return {};
    return u" \016" + RvColor(RvRed) + u"\016(the \"" + RvW(RvFontName(Font)) +
           u"\" font is unavailable on this system)\016\016";
}

// The hook may be unset, so it is tested before the call; without it no language gets the icon.
WideString SpellcheckerIcon(int32_t Language) {
    const auto& Has = RevealReportHooks().HasSpellchecker;
    if (Has && Has(Language)) return RvIcon(14) + u"\u00A0";
    return {};
}

// Reports whether some slot has no common value. Character style and language are left out, so a
// difference in those alone doesn't make a fragment mixed.
bool IsCharFormatMixed(const TCharFormat& Format) {
    for (int Slot = 0; Slot < CharFormatSlotCount; ++Slot)
        if (Slot != csCharStyle && Slot != csLanguage && Format[Slot] == UnsetInt32) return true;
    return false;
}

// The list attributes are passed over, in line with the comparison, which ignores list and list
// level too.
bool IsParFormatMixed(const TParFormat& Format) {
    for (int A = 0; A < ParAttrCount; ++A)
        if ((A < paList || A > paCollapsed) && IsParFormatFieldUnset(Format, A)) return true;
    return false;
}

// Darkens each channel to 97 percent, rounding down: 255 becomes 247 and 240 becomes 232. A dark
// interface gets a fixed grey, whatever the panel colour is.
TColor PaneGreyTint(TColor PanelColor, bool Dark) {
    if (Dark) return 0x606060;
    return RGB(uint8_t(GetRValue(PanelColor) * 97 / 100), uint8_t(GetGValue(PanelColor) * 97 / 100),
               uint8_t(GetBValue(PanelColor) * 97 / 100));
}

// Gives the styles that occur in the fragment, or with Used false all the others, as name and
// index sorted by name. Paragraphs under collapsed headings don't count, so a style used just
// there is among the others.
void CollectStylesInFragment(TDoc& Doc, const TCompoundFragment& Fragment, bool Used,
                             std::vector<std::pair<AnsiString, int32_t>>& List) {
    List.clear();
    if (!Doc.Styles) return;
    std::vector<bool> Marked(size_t(Doc.Styles->Count()), false);
    for (int32_t I = 0; I < Fragment.RangeCount(); ++I) {
        const TDocRange& R = *Fragment.GetRange(I);
        for (int32_t P = R.Start.Par; P <= R.End.Par && P < Doc.ParCount(); ++P) {
            if (Doc.IsRowEnd(P) || Doc.IsParHidden(P)) continue;
            const int32_t S = RvStyleOfPar(Doc, P);
            if (S >= 0 && S < int32_t(Marked.size())) Marked[size_t(S)] = true;
        }
    }
    for (int32_t S = 0; S < int32_t(Marked.size()); ++S)
        if (Marked[size_t(S)] == Used) List.push_back({RvStyleName(Doc, S), S});
    std::sort(List.begin(), List.end());
}

// A style counts as unused when no paragraph has it and no used style is built on it. Hidden
// paragraphs do count here, unlike in CollectStylesInFragment.
std::vector<int32_t> UnusedStyles(TDoc& Doc) {
    std::vector<int32_t> Out;
    if (!Doc.Styles) return Out;
    const int32_t N = Doc.Styles->Count();
    std::vector<bool> Used(size_t(N), false);
    for (int32_t P = 0; P < Doc.ParCount(); ++P) {
        if (Doc.IsRowEnd(P)) continue;
        const int32_t S = RvStyleOfPar(Doc, P);
        if (S < 0 || S >= N || Used[size_t(S)]) continue;
        Used[size_t(S)] = true;
    }
    // A separate copy, so that the loop below starts chains from used styles alone while it marks
    // their bases. If just style 5 is used and its chain holds 2 and 0, all three are kept.
    std::vector<bool> Keep = Used;
    for (int32_t S = 0; S < N; ++S) {
        if (!Used[size_t(S)]) continue;
        std::vector<int32_t> Chain;
        Doc.Styles->GetBaseChain(S, Chain);
        for (int32_t B : Chain)
            if (B >= 0 && B < N) Keep[size_t(B)] = true;
    }
    for (int32_t S = 0; S < N; ++S)
        if (!Keep[size_t(S)]) Out.push_back(S);
    return Out;
}

// Gathers the fields of one kind that start in the scope. A kind is one of three object kinds or
// 3000 plus a field type; for others Out stays empty. Out is emptied first, so it must not be the
// same object as Scope.
void CollectKindFragment(TDoc& Doc, const TCompoundFragment& Scope, int32_t Kind, TCompoundFragment& Out) {
    Out.SetRangeCount(0);
    Doc.RebuildFieldIndex();
    for (const auto& F : Doc.Fields) {
        bool Wanted = false;
        if (Kind == rokFootnotes || Kind == rokEndnotes) {
            if (F->Kind != fkNoteRef) continue;
            // The linked note says whether it is an endnote; the reference's own flag is used just
            // when there is no link.
            const bool Endnote = F->LinkedField ? F->LinkedField->IsEndnote != 0 : F->IsEndnote != 0;
            Wanted = Endnote == (Kind == rokEndnotes);
        } else if (Kind == rokDropCaps) {
            Wanted = F->Kind == fkDropCap;
        } else if (Kind >= 3000 && Kind < 4000) {
            Wanted = F->Kind == fkField && F->FieldType == Kind - 3000;
        }
        // Just the start is tested, so a field that begins in the scope and ends beyond it is
        // taken with its full range.
        if (!Wanted || !FragmentContainsPosClosed(F->Range.Start, Scope)) continue;
        TDocRange R;
        Doc.GetFieldRange(*F, R);
        Out.InsertRange(Out.RangeCount(), R);
    }
}

// The text also serves as part of the expand keys, so a change of these flags would change the
// keys of the font and paragraph lines.
WideString RevealDescription(const TCharFormat& Chars, const TParFormat& Pars) {
    AnsiString Text;
    DescribeFormatting(Chars, Pars, ", ", Text, dfSwitchedOff | dfNoBreakSpaces);
    return RvW(Text);
}

// Unsets what goes with list membership, indents and tabs included. Used on both sides of a
// comparison, it keeps fragments that differ in nothing else from being reported as different.
void NeutraliseListDetails(TParFormat& Format) {
    for (int A : {int(paList), int(paListLevel), int(paFirstIndent), int(paLeftIndent), int(paTabs)})
        UnsetParFormatField(Format, A);
}

} // namespace qv

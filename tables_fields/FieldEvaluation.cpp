/*
 * Works out the text a field shows, from the document's properties, the clock, the page layout,
 * the sections and the word counts. EvaluateField is the entry: it picks a helper by field type,
 * then applies the case switch and the length limit to the result. TFieldEvalRun carries what the
 * fields of one run share, the caller's section and the word counts. Page lookups through
 * PageOfLaidOutPos read lines that exist already, and their callers have a substitute for
 * positions without any.
 */
#include "tables_fields/FieldEvaluation.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "foundation/Files.h"
#include "foundation/Locale.h"
#include "foundation/Options.h"

#include <algorithm>
#include <cstdio>

namespace qv {

namespace {

// Created on first use, so its state doesn't depend on the order in which other static objects are
// built.
TFieldClock& InstalledClock() {
    static TFieldClock Clock;
    return Clock;
}

// Replaces the first "%s" only. Arg is inserted as wide text and doesn't pass through the
// conversion applied to Format; without a "%s" the format comes back whole.
WideString FormatPlain(const char* Format, const WideString& Arg) {
    WideString Out;
    const AnsiString F(Format);
    const size_t At = F.find("%s");
    Out = AnsiToWide(F.substr(0, At));
    if (At != AnsiString::npos) {
        Out += Arg;
        Out += AnsiToWide(F.substr(At + 2));
    }
    return Out;
}

bool CodeHasSwitch(const TField& F, char16_t Letter) {
    // Setting bit 0x20 folds ASCII letters to lower case, so "\p" and "\P" both match. The token
    // must be exactly two characters long.
    for (const WideString& T : SplitFieldCode(F.CodeText))
        if (T.size() == 2 && T[0] == u'\\' && (T[1] | 0x20) == (Letter | 0x20)) return true;
    return false;
}

bool InHeaderFooter(TDoc& Doc, const TField& F) { return Doc.StoryOfPar(F.Range.Start.Par) == stHeadersFooters; }

TSection* EvalSection(TDoc& Doc, const TField& F, const TFieldEvalRun& Run) {
    // The section set on the document comes first, then the caller's; the section of the field's
    // own paragraph is the last resort.
    if (Doc.FieldEvalSection) return Doc.FieldEvalSection;
    if (Run.CallerSection) return Run.CallerSection;
    return Doc.SectionOfPar(F.Range.Start.Par);
}

// The page of a position's line when its paragraph is laid out (nothing is laid
// out here: this runs while pages are painted too); UnsetInt32 otherwise.
int32_t PageOfLaidOutPos(TDoc& Doc, const TDocPos& Pos) {
    TPar* P = Doc.Par(Pos.Par);
    if (!P || P->Lines.empty()) return UnsetInt32;
    // The offset is held within the paragraph, and the line index within its lines, so a position
    // past the end counts as the last line.
    const int32_t Line = P->FindLine(std::clamp(Pos.Offset, 0, std::max(0, P->Length() - 1)), 0, false);
    const int32_t Page = Doc.PageOfLine(P->Lines[size_t(std::clamp(Line, 0, P->LineCount() - 1))]);
    return Page < 0 ? UnsetInt32 : Page;
}

// The page index of a position: the page being painted while a header or footer
// is evaluated for one page; else the page of its line; else the page count.
int32_t PageIndexOf(TDoc& Doc, const TDocPos& Pos) {
    // FieldEvalPageNumber counts from 1, page indexes from 0: page 5 gives 4.
    if (Doc.Switch(dsEvaluatingEditedStory) && Doc.FieldEvalPageNumber > 0) return Doc.FieldEvalPageNumber - 1;
    const int32_t Page = PageOfLaidOutPos(Doc, Pos);
    if (Page == UnsetInt32) return std::max(0, Doc.PageCount() - 1);
    return Page;
}

// The page number with the sections' restarts: from the section being evaluated
// back to the nearest one that restarts its numbering.
int32_t PageNumberOf(TDoc& Doc, int32_t PageIndex, TSection* Section) {
    // Without a restart the number is the index plus one. If the section restarts at 1 on page
    // index 4, index 6 gives 1 + (6 - 4) = 3.
    int32_t Number = PageIndex + 1;
    Doc.UpdateSectionRanges();
    int32_t Si = Section ? Doc.SectionIndexOf(Section) : -1;
    while (Si > 0 && Doc.Sections[size_t(Si)]->PageNumberStart == -1) --Si;
    if (Si < 0) return Number;
    const TSection& S = *Doc.Sections[size_t(Si)];
    // The search stops at section 0 without testing it, so it may have no restart either.
    if (S.PageNumberStart == -1) return Number;
    TDocPos First;
    MakePos(S.FirstPar, 0, First);
    int32_t FirstPage = PageOfLaidOutPos(Doc, First);
    // When the section's first paragraph isn't laid out, the page count serves as its page index.
    if (FirstPage == UnsetInt32) FirstPage = Doc.PageCount();
    return S.PageNumberStart + (PageIndex - FirstPage);
}

WideString PageRefResult(TDoc& Doc, TField& F, const TFieldEvalRun& Run) {
    bool Hyperlink = false, Position = false;
    AnsiString Name;
    ParsePageRefFieldCode(F.CodeText, &Hyperlink, &Position, Name);
    TField* Mark = Doc.FindBookmark(Name);
    // No page refresh is requested here, as new layout can't supply a missing bookmark. The two
    // cases below do ask for one, because there the bookmark exists and just has no lines yet.
    if (!Mark) return u"?";
    TPar* P = Doc.Par(Mark->Range.Start.Par);
    if (!P || P->Lines.empty()) {
        Doc.NeedsPageRefresh = true;
        return u"?";
    }
    TSection* Section = Doc.SectionOfPar(Mark->Range.Start.Par);
    const int32_t MarkPage = PageOfLaidOutPos(Doc, Mark->Range.Start);
    if (MarkPage == UnsetInt32) {
        Doc.NeedsPageRefresh = true;
        return u"?";
    }
    const WideString Number = F.FormatNumberResult(PageNumberOf(Doc, MarkPage, Section),
                                                    Section ? Section->PageNumberStyle : 0);
    // On the field's own page the answer is "above" or "below" by text order, on another page "on
    // page 7". An own page that isn't laid out never equals MarkPage and so takes the second form.
    // Fields in headers and footers get the bare number.
    if (Position && !InHeaderFooter(Doc, F)) {
        const int32_t OwnPage = PageOfLaidOutPos(Doc, F.Range.Start);
        if (OwnPage == MarkPage)
            return ComparePos(Mark->Range.Start, F.Range.Start) < 0 ? WideString(u"above") : WideString(u"below");
        return FormatPlain("on page %s", Number);
    }
    return Number;
}

WideString NoteRefResult(TDoc& Doc, TField& F, TFieldUpdatedValueInfo& Info) {
    TField* Target = F.FindRefTarget(Doc);
    if (!Target) return u"Note reference not found!";
    // Holds dsStoredFormat on until the function returns, so it also covers the character formats
    // read below.
    TStateSwitchGuard Plain(Doc, dsStoredFormat, true);
    WideString Out;
    // An automatic number is taken from its stored text; otherwise the mark is the single
    // character at the start of the note's range.
    if (Target->NoteFlags & nfAutoNumbered) Out = AnsiToWide(Target->NoteNumberText);
    else Out = WideString(1, Doc.CharAt(Target->Range.Start.Par, Target->Range.Start.Offset));
    bool Hyperlink = false, Footnote = false;
    AnsiString Name;
    ParseRefFieldCode(WideToAnsi(F.CodeText), &Hyperlink, &Footnote, Name);
    // With the footnote switch the result takes on the look of the note reference itself, without
    // it that of the text around the field.
    Info.Format = Footnote ? Doc.GetCharFormatAt(Target->Range.Start) : Doc.GetCharFormatAt(F.Range.Start);
    return Out;
}

// 1-9 when the code names a heading level by a lone digit that is no style's own
// name ("STYLEREF 1", as word processors write the nearest Heading 1); else 0.
int32_t StyleRefHeadingLevel(const TStyleList& Styles, const WideString& Code) {
    const auto Tokens = SplitFieldCode(Code);
    for (size_t K = 0; K < Tokens.size(); ++K) {
        const WideString& T = Tokens[K];
        if (T == u"\\*") {
            // Skips the argument of "\*" too, or it would be taken for the style name.
            ++K;
        } else if (T[0] != u'\\') {
            // The first token that is no switch settles the answer. Anything after a comma is
            // dropped, so "1,x" reads as "1".
            const WideString Name = T.substr(0, T.find(u','));
            if (Name.size() != 1 || Name[0] < u'1' || Name[0] > u'9') return 0;
            const AnsiString Ansi = WideToAnsi(Name);
            if (Styles.IndexOfName(Ansi) >= 0 || Styles.IndexOfDisplayName(Ansi) >= 0) return 0;
            return Name[0] - u'0';
        }
    }
    return 0;
}

// The text of a styled paragraph, or its list number with "\n". A reference by
// heading level (Level 1-9) also takes a paragraph of another style at that outline
// level: files name their chapter headings by their own styles as often as by the
// built-in ones.
bool StyleRefCandidate(TDoc& Doc, int32_t P, int32_t StyleIndex, bool NumberFlag, int32_t Level) {
    TPar* Par = Doc.Par(P);
    if (!Par) return false;
    const bool Styled = StyleIndex >= 0 && GetParFormatField(Par->ParFormat, paStyle) == StyleIndex;
    // Outline levels are stored from 0, so heading level 1 matches a stored 0.
    if (!Styled && !(Level > 0 && GetParFormatField(Par->ParFormat, paOutlineLevel) == Level - 1)) return false;
    // The length includes the closing paragraph mark, so an empty paragraph has length 1 and is
    // passed over.
    return NumberFlag ? Par->IsNumbered() : Par->Length() > 1;
}

// Looks for the nearest fitting paragraph of the main text and returns its text or list number.
// The searches do nothing once Found is set, so calling them in turn makes the later ones
// fallbacks.
WideString StyleRefResult(TDoc& Doc, TField& F, TFieldUpdatedValueInfo& Info) {
    int32_t StyleIndex = -1;
    bool NumberFlag = false;
    AnsiString Name;
    const bool FromBottom = ParseStyleRefFieldCode(*Doc.Styles, F.CodeText, StyleIndex, NumberFlag, Name);
    const int32_t Level = StyleRefHeadingLevel(*Doc.Styles, F.CodeText);
    const WideString WName = AnsiToWide(Name);
    const int32_t MainLast = Doc.LastParOfStory(stMain);
    int32_t Found = -1;
    auto SearchUp = [&](int32_t From) {
        for (int32_t P = std::min(From, MainLast); P >= 0 && Found < 0; --P)
            if (StyleRefCandidate(Doc, P, StyleIndex, NumberFlag, Level)) Found = P;
    };
    auto SearchDown = [&](int32_t From) {
        for (int32_t P = std::max(From, 0); P <= MainLast && Found < 0; ++P)
            if (StyleRefCandidate(Doc, P, StyleIndex, NumberFlag, Level)) Found = P;
    };
    if (StyleIndex >= 0 || Level > 0) {
        if (Doc.Switch(dsEvaluatingEditedStory) && Doc.FieldEvalPageNumber > 0) {
            // The page being painted: its main-text paragraphs, then before and after it.
            const int32_t Page = Doc.FieldEvalPageNumber - 1;
            int32_t First = -1, Last = -1;
            for (int32_t P = 0; P <= MainLast; ++P) {
                TPar* Par = Doc.Par(P);
                // The first paragraph without lines ends the scan, since pages can't be told from
                // there on.
                if (!Par || Par->Lines.empty()) break;
                TDocPos Pos;
                MakePos(P, 0, Pos);
                const int32_t Pg = Doc.PageOfLine(Par->Lines.front());
                const int32_t PgEnd = Doc.PageOfLine(Par->Lines.back());
                // A paragraph running over several pages counts for all of them: it is skipped
                // only when it ends before the page, and the scan stops only at one starting after
                // it.
                if (PgEnd < Page) continue;
                if (Pg > Page) break;
                if (First < 0) First = P;
                Last = P;
            }
            if (First < 0) {
                SearchDown(0);
            } else {
                // The page itself comes first, from its end or its start depending on the field
                // code, then the text before it and at last the text after it.
                if (FromBottom) {
                    for (int32_t P = Last; P >= First && Found < 0; --P)
                        if (StyleRefCandidate(Doc, P, StyleIndex, NumberFlag, Level)) Found = P;
                } else {
                    for (int32_t P = First; P <= Last && Found < 0; ++P)
                        if (StyleRefCandidate(Doc, P, StyleIndex, NumberFlag, Level)) Found = P;
                }
                SearchUp(First - 1);
                SearchDown(Last + 1);
            }
        } else {
            const int32_t Own = F.Range.Start.Par;
            // In the main text the search starts just before the field's own paragraph; from
            // another story it starts at the end of the main text.
            SearchUp(Doc.StoryOfPar(Own) == stMain ? Own - 1 : MainLast);
            SearchDown(Own + 1);
        }
    }
    if (Found < 0) return FormatPlain("No paragraph with style \"%s\" could be found!", WName);
    TPar& Par = *Doc.Pars[size_t(Found)];
    Info.Format[csLanguage] = int32_t(Doc.LanguageAt(Found, 0));
    if (!NumberFlag) {
        TDocRange R;
        // Stops before the paragraph mark, which isn't part of the result.
        RangeFromOffsets(Found, 0, Found, std::max(0, Par.Length() - 1), R);
        return Doc.GetRangeTextW(R, 0);
    }
    // Control characters and full stops at the end are stripped below: "2.1." becomes "2.1".
    WideString Number = Par.ListNumberText();
    while (!Number.empty() && (Number.back() < 32 || Number.back() == u'.')) Number.pop_back();
    if (Number.empty()) return FormatPlain("The closest paragraph with style \"%s\" doesn't include numbering!", WName);
    return Number;
}

void EnsureStatistics(TDoc& Doc, TFieldEvalRun& Run) {
    // Counting goes over the whole document, so it is done once per run and shared by the word and
    // character fields.
    if (Run.StatisticsKnown) return;
    Run.StatisticsKnown = true;
    // Counted over the whole text, with the selection out of the way meanwhile.
    TPooledFragment Kept = AcquirePooledFragment();
    // The selection is saved and emptied before the count and put back after it; leaving early in
    // between would lose the user's selection.
    Kept->AssignMemory(*Doc.Selection);
    Doc.Selection->Clear();
    TDocStatistics S;
    {
        TStateSwitchGuard Quick(Doc, dsQuickWordCount, true);
        Doc.GetStatistics(false, S);
    }
    Doc.Selection->AssignMemory(*Kept);
    Run.Words = S.Counts[scWords];
    Run.Chars = S.Counts[scCharsWithoutSpaces];
}

WideString NumberResult(TField& F, int32_t N) { return F.FormatNumberResult(N, 255); }

} // namespace

// Returns the previous clock so that the caller can put it back. An empty clock returns
// FieldClockNow to the system time.
TFieldClock SetFieldClock(TFieldClock Clock) {
    TFieldClock Previous = std::move(InstalledClock());
    InstalledClock() = std::move(Clock);
    return Previous;
}

TDateTime FieldClockNow() { return InstalledClock() ? InstalledClock()() : NowDateTime(); }

// True only for non-empty texts of equal length made of ASCII letters and digits: "12" to "15"
// qualifies, while "9" to "10" or "1.2" to "1.3" doesn't.
bool ResultsReplaceInPlace(const WideString& Old, const WideString& New) {
    if (Old.size() != New.size() || Old.empty()) return false;
    auto Plain = [](char16_t C) {
        return (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z');
    };
    return std::all_of(Old.begin(), Old.end(), Plain) && std::all_of(New.begin(), New.end(), Plain);
}

// Fills Info for one field. The range is set before anything else because the date and page cases
// read it. With stored results switched on, the stored text is returned as it is, without case
// switch or length limit.
void EvaluateField(TDoc& Doc, TField& F, TFieldUpdatedValueInfo& Info, TFieldEvalRun& Run) {
    Info.Field = &F;
    Doc.GetFieldRange(F, Info.Range);
    if (Doc.Switch(dsStoredFieldResults)) {
        Info.Result = F.StoredResult;
        return;
    }
    WideString R;
    // Cleared by the cases whose result is already formatted, so that the switch isn't applied to
    // it again at the end.
    bool CaseSwitch = true;
    const TDocProps& Props = Doc.DocProps;
    auto DateOf = [&](TDateTime When) {
        TStateSwitchGuard Plain(Doc, dsStoredFormat, true);
        const uint16_t Language = Doc.LanguageAt(Info.Range.Start.Par, Info.Range.Start.Offset);
        CaseSwitch = false;   // FormatDateResult applies it
        return F.FormatDateResult(Language, When);
    };
    switch (F.FieldType) {
    case ftStyleRef:
        R = StyleRefResult(Doc, F, Info);
        // Both error messages of StyleRefResult contain this phrase, and they keep their own case.
        CaseSwitch = R.find(u"paragraph with style") == WideString::npos;
        break;
    case ftTitle: R = Props.Title; break;
    case ftSubject: R = Props.Subject; break;
    case ftKeywords: R = Props.Keywords; break;
    case ftComments: R = Props.Comments; break;
    case ftAuthor:
        // A template preview shows the user's name instead of the author stored in the template.
        R = Doc.Switch(dsTemplatePreview) ? Utf8ToWide(Options.General.UsrName) : Props.Author;
        break;
    case ftLastSavedBy:
        if (Doc.Switch(dsTemplatePreview)) R = Utf8ToWide(Options.General.UsrName);
        else if (!Props.LastAuthor.empty() || Doc.Switch(dsUntitled)) R = Props.LastAuthor;
        else R = Props.Author;
        break;
    case ftCreateDate: R = DateOf(Props.CreationTime); break;
    case ftSaveDate: R = DateOf(Props.RevisionTime); break;
    case ftPrintDate: R = DateOf(Props.PrintTime); break;
    case ftDate:
    case ftTime: R = DateOf(FieldClockNow()); break;
    case ftNumPages: {
        // In headers and footers, or with cached counts on, the cached page count is used if it is
        // positive. The result is at least 1 either way.
        const bool Cached = InHeaderFooter(Doc, F) || Doc.CachedCountsOn;
        const int32_t N = Cached && Doc.CachedPageCount > 0 ? Doc.CachedPageCount : Doc.PageCount();
        R = NumberResult(F, std::max(N, 1));
        CaseSwitch = false;
        break;
    }
    case ftNumWords:
    case ftNumChars: {
        int32_t N;
        if (InHeaderFooter(Doc, F)) {
            // Headers and footers take the cached counts, so no count of the whole document is
            // started for them.
            N = F.FieldType == ftNumWords ? Doc.CachedWordCount : Doc.CachedCharCount;
        } else {
            EnsureStatistics(Doc, Run);
            N = F.FieldType == ftNumWords ? Run.Words : Run.Chars;
        }
        R = NumberResult(F, N);
        CaseSwitch = false;
        break;
    }
    case ftFileName: {
        const std::string Path = Doc.DocFileName;
        R = Utf8ToWide(CodeHasSwitch(F, u'p') ? Path : ExtractFileName(Path));
        break;
    }
    case ftPage: {
        TSection* Section = EvalSection(Doc, F, Run);
        R = F.FormatNumberResult(PageNumberOf(Doc, PageIndexOf(Doc, Info.Range.End), Section),
                                 Section ? Section->PageNumberStyle : 0);
        CaseSwitch = false;
        break;
    }
    case ftPageRef:
        R = PageRefResult(Doc, F, Run);
        CaseSwitch = false;
        break;
    case ftSection: {
        TSection* Section = EvalSection(Doc, F, Run);
        R = NumberResult(F, Section ? Doc.SectionIndexOf(Section) + 1 : 1);
        CaseSwitch = false;
        break;
    }
    case ftSectionPages: {
        TSection* Section = EvalSection(Doc, F, Run);
        int32_t N = 1;
        if (Section) {
            // Refreshes the section's first and last page before they are read, except where
            // cached counts are to be used.
            if (!(InHeaderFooter(Doc, F) || Doc.CachedCountsOn)) Doc.ResetSectionPageRanges(Section);
            // Both ends are included: pages 3 to 5 make 5 - 3 + 1 = 3.
            N = Section->LastPage - Section->FirstPage + 1;
        }
        R = NumberResult(F, std::max(N, 1));
        CaseSwitch = false;
        break;
    }
    case ftFileSize: {
        int64_t Size = Doc.RememberedFileSize;
        // Whole units, rounded down: 2047 bytes with "\k" give 1. When both switches are present,
        // "\k" decides.
        if (CodeHasSwitch(F, u'k')) Size /= 1024;
        else if (CodeHasSwitch(F, u'm')) Size /= 1048576;
        // A size beyond 32 bits is held at INT32_MAX, so the narrowing can't turn it negative.
        R = NumberResult(F, int32_t(std::min<int64_t>(Size, INT32_MAX)));
        CaseSwitch = false;
        break;
    }
    case ftNoteRef: R = NoteRefResult(Doc, F, Info); break;
    default: R.clear(); break;
    }
    if (CaseSwitch) R = F.ApplyCaseSwitch(R);
    if (R.size() > MaxFieldResultLength) {
        // A surrogate pair is never cut in two.
        size_t N = MaxFieldResultLength;
        // A high surrogate in the last place to be kept would lose its partner, so it is dropped
        // as well and the result is one unit shorter.
        if (R[N - 1] >= 0xD800 && R[N - 1] <= 0xDBFF) --N;
        R.resize(N);
    }
    Info.Result = std::move(R);
}

// Makes the page numbering of this unit available to other code, so numbers shown elsewhere follow
// the same section restarts as the fields.
int32_t PageNumberOfPage(TDoc& Doc, int32_t PageIndex, TSection* Section) {
    return PageNumberOf(Doc, PageIndex, Section);
}

} // namespace qv

// Envelopes: edit kind 48 makes an envelope section (a page of the envelope's size
// without margins, six empty headers and footers) and writes the return and the
// delivery address in the two envelope styles at their places; CountEnvelopePages
// finds the envelopes already at the end of a document.
#include "document/Doc.h"
#include "document/Envelopes.h"

#include "document/ContentStream.h"
#include "document/Fields.h"
#include "document/Line.h"
#include "document/Par.h"
#include "document/Sections.h"
#include "document/Styles.h"
#include "document/TemplateStyles.h"
#include "document/UndoSteps.h"
#include "foundation/Options.h"
#include "foundation/Resources.h"
#include "platform/WinApi.h"

#include <algorithm>

namespace qv {

namespace {

constexpr int32_t EnvelopeAddressStyle = 36;
constexpr int32_t EnvelopeReturnStyle = 37;
constexpr int32_t EnvelopePositionScale = 10000;   // positions: ten-thousandths of the size
constexpr int32_t EnvelopeStoryFontSize = 2;        // half-points: the empty headers take no room

TRtfTextOpener& EnvelopeOpener() {
    static TRtfTextOpener Opener = nullptr;
    return Opener;
}

// Readers keep style names as the file gives them: the built-in styles are
// recognised by their names here.
bool EnvelopeStylesPresent(TDoc& Doc) {
    if (!Doc.Styles) return false;
    StyleManager().MatchBuiltInStyles(*Doc.Styles);
    return Doc.Styles->IndexOfBuiltIn(EnvelopeAddressStyle) >= 0 && Doc.Styles->IndexOfBuiltIn(EnvelopeReturnStyle) >= 0;
}

// The document holding the two envelope styles: the setting's text, else the
// built-in template (which then becomes the setting); nil when neither opens.
std::unique_ptr<TDoc> OpenEnvelopeFonts() {
    const TRtfTextOpener Opener = EnvelopeOpener();
    if (!Opener) return nullptr;
    std::string& Setting = qv::Options.Internal.Envelopes.AddrFont;
    if (!Setting.empty()) {
        std::unique_ptr<TDoc> Fonts = Opener(Setting);
        if (Fonts && EnvelopeStylesPresent(*Fonts)) return Fonts;
    }
    const TEmbeddedResource* Template = FindEmbeddedResource(EnvelopeTemplateResource);
    if (!Template) return nullptr;
    Setting.assign(reinterpret_cast<const char*>(Template->Data), Template->Size);
    std::unique_ptr<TDoc> Fonts = Opener(Setting);
    return Fonts && EnvelopeStylesPresent(*Fonts) ? std::move(Fonts) : nullptr;
}

// A new story field holding one tiny empty paragraph, at the start of the headers
// and footers story.
TField* EnvelopeEmptyStory(TDoc& Doc) {
    TField* Story = Doc.AddField(fkStory);
    TMemory Stream;
    AppendContentItem(Stream, icFieldStart, Story->Ref());
    AppendContentItem(Stream, csSize, EnvelopeStoryFontSize);
    AppendContentItem(Stream, icSpecialChar, tcParMark);
    AppendContentItem(Stream, icFieldEnd, Story->Ref());
    Stream.AppendByte(StreamParEnd);
    TDocPos At;
    MakePos(Doc.FirstParOfStory(stHeadersFooters), 0, At);
    TStateSwitchGuard Inserting(Doc, dsInsertingStory, true);
    auto Step = TInsDelOperation::Insertion(Doc, At, Stream.Data, Stream.Size, 1);
    Step->Story = stHeadersFooters;
    Step->KeptFieldMarks = std::make_unique<std::vector<TField*>>();
    TSubOperation::Perform(std::move(Step));
    TDocRange R;
    Doc.GetFieldRange(*Story, R);
    Doc.FormatParagraphs(nullptr, &R, DefaultParFormat);
    return Story;
}

bool EnvelopeEndsWithLineEnd(const WideString& Text) {
    return Text.size() >= 2 && Text[Text.size() - 2] == u'\r' && Text.back() == u'\n';
}

void KindInsertEnvelope(TEditCall& Call) {
    Call.Doc.InsertEnvelope(Call.Arg<WideString>(0), Call.Arg<WideString>(1), Call.Arg<uint8_t>(2) != 0);
}

} // namespace

void SetEnvelopeFontsOpener(TRtfTextOpener Opener) { EnvelopeOpener() = Opener; }

void RegisterEnvelopeKind() { RegisterEditKind(48, KindInsertEnvelope); }

void TDoc::InsertEnvelope(const WideString& Delivery, const WideString& Return, bool KeepSection) {
    const TEnvelopeOptions& E = qv::Options.Internal.Envelopes;
    // 1. The section.
    UpdateSectionRanges();
    TSection* Section = SectionOfPar(Caret.Par);
    const bool Reusable = Section && Section->FirstPar == Caret.Par && ParLength(Caret.Par) == 1 &&
                          (KeepSection || Sections.size() > 1);
    if (!Reusable) {
        {
            TStateSwitchGuard KeepLanguage(*this, dsKeepTypingLanguage, true);
            UpdateTypingFormats(Caret, true);
            TypeText(AnsiString("\x0c\x00\x01", 3), 0);
        }
        Caret = CurrentPostActions().CaretAfter;
        const TDocPos Kept = Caret;
        std::array<TField*, HeaderFooterSlotCount> Slots{};
        for (int32_t Slot = HeaderFooterSlotCount - 1; Slot >= 0; --Slot) Slots[size_t(Slot)] = EnvelopeEmptyStory(*this);
        Caret = Kept;
        SetSwitch(dsCaretFormatChanged, false);
        UpdateSectionRanges();
        Section = SectionOfPar(Caret.Par);
        ChangeSectionHeaders(Section, Slots);
    }
    if (!Section) return;
    // 2. The envelope's page and the fixed envelope format.
    UpdateSectionRanges();
    TPageParams Page;
    InitPageParams(Page);
    Page.PageWidth = E.Width;
    Page.PageHeight = E.Height;
    Page.Orientation = 1;
    Page.LeftMargin = Page.RightMargin = Page.TopMargin = Page.BottomMargin = 0;
    Page.HeaderDistance = Page.FooterDistance = 0;
    Page.TextWidth = E.Width;
    ChangePageParams(Page, Section->FirstPar, Section->LastPar);
    TSectionFormat Format = DefaultSectionFormat;
    Format.BreakKind = sbNewPage;
    Format.ColumnCount = 1;
    Format.EqualColumns = 1;
    TDocRange SectionRange;
    RangeFromOffsets(Section->FirstPar, 0, Section->LastPar, ParLength(Section->LastPar), SectionRange);
    FormatSectionFormat(SectionRange, Format);
    // 3. The two envelope styles.
    std::unique_ptr<TDoc> Fonts = OpenEnvelopeFonts();
    if (Fonts) {
        auto Info = std::make_unique<TFormatStyleListInfo>();
        Info->NewStyles = std::make_unique<TStyleList>(this);
        Info->NewStyles->AssignStyles(*Styles);
        TImportStylesInfo Import(Fonts->Styles.get());
        Import.Mode = 1;
        Import.RequestedOnly = 1;
        Import.Requested = {Fonts->Styles->IndexOfBuiltIn(EnvelopeAddressStyle),
                            Fonts->Styles->IndexOfBuiltIn(EnvelopeReturnStyle)};
        Info->NewStyles->ImportStyles(Import, false);
        Info->ChangedStyles = Import.Replaced;
        ApplyStyleListInfo(Selection.get(), nullptr, std::move(Info));
    }
    // 4, 5. The addresses.
    int32_t Height = 0;
    if (!Return.empty())
        Height = WriteEnvelopeAddress(Return, Styles->IndexOfBuiltIn(EnvelopeReturnStyle),
                                      MulDiv(E.Width, E.RA_Left, EnvelopePositionScale),
                                      MulDiv(E.Height, E.RA_Top, EnvelopePositionScale), false);
    WriteEnvelopeAddress(Delivery, Styles->IndexOfBuiltIn(EnvelopeAddressStyle),
                         MulDiv(E.Width, E.DA_Left, EnvelopePositionScale),
                         std::max(0, MulDiv(E.Height, E.DA_Top, EnvelopePositionScale) - Height), true);
    // 6.
    Fonts.reset();
    SetSwitch(dsKeepCaretFormat, false);
}

int32_t TDoc::WriteEnvelopeAddress(WideString Text, int32_t StyleIndex, int32_t LeftIndent, int32_t SpaceBefore,
                                   bool Last) {
    // 1. The last block ends without a paragraph break, the others with exactly one.
    while (Text.size() >= 3 && EnvelopeEndsWithLineEnd(Text) &&
           (Last || (Text.size() >= 4 && EnvelopeEndsWithLineEnd(Text.substr(0, Text.size() - 2)))))
        Text.resize(Text.size() - 2);
    if (!Last && !EnvelopeEndsWithLineEnd(Text)) Text += u"\r\n";
    // 2.
    const int32_t FirstPar = Caret.Par;
    {
        TStateSwitchGuard KeepLanguage(*this, dsKeepTypingLanguage, true);
        UpdateTypingFormats(Caret, true);
        InsertText(Text, Caret, 0);
    }
    Caret = CurrentPostActions().CaretAfter;
    const int32_t LastPar = std::max(FirstPar, Caret.Par);
    TDocRange Block;
    RangeFromOffsets(FirstPar, 0, LastPar, ParLength(LastPar), Block);
    // 3. The style, and its character format completed with the defaults.
    if (const TStyle* Style = Styles->At(StyleIndex)) {
        ApplyStyle(nullptr, &Block, nullptr, nullptr, true, StyleIndex);
        TCharFormat Chars = DefaultCharFormat;
        Style->GetEffectiveFormats(&Chars, nullptr, 0);
        CharFormatFillUnset(Chars, DefaultCharFormat);
        FormatFont(nullptr, &Block, Chars, 0);
    }
    // 4. The height: the block's lines at the section's text width.
    UpdateSectionRanges();
    const TSection* Section = PageSectionOfPar(FirstPar);
    const int32_t Width = Section ? Section->PageParams.TextWidth : 0;
    // A block that ended with a line end leaves the caret at the start of the
    // paragraph after it, which holds none of the block's lines.
    const int32_t LastOfBlock = (!Last && LastPar > FirstPar && Caret.Offset == 0) ? LastPar - 1 : LastPar;
    int32_t Lines = 0;
    for (int32_t P = FirstPar; P <= LastOfBlock; ++P) {
        TPar* Par = this->Par(P);
        if (!Par) continue;
        Par->InvalidateLines(true, Width);
        Lines += Par->LineCount();
    }
    const TPar* First = this->Par(FirstPar);
    int32_t Height = First && !First->Lines.empty() ? Lines * First->Lines.front()->Height : 0;
    // 5. Indent and space before.
    if (LeftIndent != 0) {
        TParFormat Indent = ClearParFormat;
        SetParFormatField(Indent, paLeftIndent, LeftIndent);
        FormatParagraphs(nullptr, &Block, Indent);
    }
    if (SpaceBefore != 0) {
        TParFormat Before = ClearParFormat;
        SetParFormatField(Before, paSpaceBefore, SpaceBefore);
        TDocRange FirstOnly;
        RangeFromOffsets(FirstPar, 0, FirstPar, ParLength(FirstPar), FirstOnly);
        FormatParagraphs(nullptr, &FirstOnly, Before);
        Height += SpaceBefore;
    }
    return Height;
}

int32_t TDoc::CountEnvelopePages() {
    const int32_t Pages = PageCount();
    if (Pages < 2) return 0;
    std::vector<bool> Holds(size_t(Pages), false);
    // A document read from a file names the envelope styles only by name.
    std::vector<bool> EnvelopeStyle(size_t(Styles ? Styles->Count() : 0), false);
    for (size_t I = 0; I < EnvelopeStyle.size(); ++I) {
        const int32_t Id = BuiltInIdOfStyle(*Styles->At(int32_t(I)));
        EnvelopeStyle[I] = Id == EnvelopeAddressStyle || Id == EnvelopeReturnStyle;
    }
    for (const auto& P : Pars) {
        const int32_t Index = GetParFormatField(P->ParFormat, paStyle);
        if (Index < 0 || size_t(Index) >= EnvelopeStyle.size() || !EnvelopeStyle[size_t(Index)]) continue;
        for (const TLine* Line : P->Lines) {
            const int32_t Page = PageOfLine(Line);
            if (Page >= 0 && Page < Pages) Holds[size_t(Page)] = true;
        }
    }
    int32_t Count = 0;
    for (int32_t Page = Pages - 1; Page >= 1 && Holds[size_t(Page)]; --Page) ++Count;
    return Count;
}

} // namespace qv

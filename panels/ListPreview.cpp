// DrawListPreview: a list format drawn as a miniature page, composed off-screen.
#include "panels/ListPreview.h"

#include "document/Doc.h"
#include "document/DocGraphic.h"
#include "document/Formats.h"
#include "document/Par.h"
#include "document/Services.h"
#include "document/Shape.h"
#include "document/Styles.h"
#include "foundation/Colors.h"
#include "foundation/FontManager.h"
#include "foundation/Locale.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Units.h"
#include "panels/ListGallery.h"
#include "platform/Gdi.h"
#include "platform/Locale.h"
#include "platform/WinApi.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace qv {

namespace {

// Bars stand for the lines of text on the miniature page. This grey marks ordinary ones and also
// colours the style names; the black below is used only for the selected level of an outline.
constexpr TColor LpBarColor = RGB(0xC0, 0xC0, 0xC0);
constexpr TColor LpSelectedBarColor = RGB(0, 0, 0);

// Passes the colour through the colour manager when one exists and otherwise returns it unchanged,
// so the preview can still be drawn before a manager is set up.
TColor LpVisible(TColor Color) { return ColorManagerExists() ? ColorManager().VisibleColor(Color) : Color; }

// Gives a concrete colour for automatic text. The current colour table may itself hold AutoColor,
// which cannot be handed to SetTextColor as a real colour, so that case ends in black, as does a
// missing colour manager.
TColor LpTextColor() {
    if (!ColorManagerExists()) return RGB(0, 0, 0);
    const TColor C = (*ColorManager().Current)[crAutoText];
    return C == AutoColor ? RGB(0, 0, 0) : C;
}

TColor LpKindColor(int32_t Kind) {
    switch (Kind) {
    case 0: return RGB(0xFF, 0, 0);
    case 1: return RGB(0, 0x80, 0);
    default: return RGB(0, 0, 0xFF);
    }
}

// Compares the lengths first, so the loop never indexes past the end of B. The casts to uint8_t
// matter because std::tolower is undefined for the negative values that a signed char can hold.
bool LpSameFace(const std::string& A, const char* B) {
    if (A.size() != std::strlen(B)) return false;
    for (size_t I = 0; I < A.size(); ++I)
        if (std::tolower(uint8_t(A[I])) != std::tolower(uint8_t(B[I]))) return false;
    return true;
}

HFONT LpFont(const std::string& Face, int32_t HalfPoints, bool Bold, bool Italic, uint8_t CharSet) {
    TLogFont F;
    F.Height = HalfPointsToFontHeight(HalfPoints);
    F.Weight = Bold ? FW_BOLD : FW_NORMAL;
    F.Italic = Italic ? 1 : 0;
    F.CharSet = CharSet;
    F.SetFaceName(Face);
    return CreateFontIndirect(F);
}

// Measures whatever font is selected into Dc at the time, so callers select the level's font just
// before calling.
int32_t LpTextHeight(TDeviceContext& Dc) {
    TTextMetric M;
    Dc.GetTextMetrics(M);
    return M.Height;
}

// Empty text gets zero width but keeps the height of the selected font, so a level with no number
// still measures as a full line.
TSize LpExtent(TDeviceContext& Dc, const WideString& Text) {
    if (Text.empty()) {
        TTextMetric M;
        Dc.GetTextMetrics(M);
        return TSize{0, M.Height};
    }
    return Dc.GetTextExtentPointW(Text.data(), int32_t(Text.size()));
}

// What one level is drawn with.
struct TLpLevel {
    TCharFormat Format{};
    std::string Face;
    uint8_t CharSet = 0;
    int32_t HalfPoints = 20;
    bool Bold = false;
    bool Italic = false;
    bool Caps = false;
    TShape* Picture = nullptr;
    TSize PictureSize{};
    WideString SymbolText;   // the bullet through the symbol table, when used
};

// nsNone needs its own test, as the range check alone does not rule it out.
bool LpIsBulletLevel(const TListLevel& L) { return L.NumberStyle >= nsFirstBullet && L.NumberStyle != nsNone; }

// The paragraph-mark format of each level (step 4 of the drawing).
void LpMarkFormats(const TAutoList& List, int32_t Count, TDoc* Doc, const TGenerateListPreviewOptions* Options,
                   std::array<TCharFormat, ListLevelCount>& Marks) {
    for (auto& M : Marks) M = DefaultCharFormat;
    if (!Doc) return;
    if (!Options || !Options->Style) {
        if (Options && Options->List) {
            std::array<TParFormat, ListLevelCount> Pars;
            std::array<TCharFormat, ListLevelCount> Chars;
            Doc->GetListLevelFormats(Options->List, Pars, Chars);
            for (int32_t L = 0; L < Count; ++L) {
                TCharFormat F = Chars[size_t(List.SingleLevel ? 0 : L)];
                CharFormatFillUnset(F, DefaultCharFormat);
                Marks[size_t(L)] = F;
            }
        } else if (TPar* P = Doc->Par(Doc->Caret.Par)) {
            // The mark of the caret's paragraph stands for the selection.
            TCharFormat F = Doc->GetParCharFormat(P->Index, std::max(0, P->Length() - 1));
            CharFormatFillUnset(F, DefaultCharFormat);
            for (int32_t L = 0; L < Count; ++L) Marks[size_t(L)] = F;
        }
    }
    if (!Options) return;
    // Levels outside 0 to Count - 1 are skipped, which also protects the index into Marks. If two
    // names share a level, the later one wins. The style being edited is tried before the
    // document's table, so its current state is shown rather than a stored style of the same name.
    for (const auto& [Name, Level] : Options->StyleNames) {
        if (Level < 0 || Level >= Count) continue;
        const TStyle* Found = nullptr;
        if (Options->Style) {
            if (Options->Style->DisplayName == Name) Found = Options->Style;
        }
        if (!Found && Doc->Styles) {
            const int32_t I = Doc->Styles->IndexOfDisplayName(Name);
            if (I >= 0) Found = Doc->Styles->At(I);
        }
        if (!Found) continue;
        TCharFormat F;
        CharFormatClear(F);
        Found->GetEffectiveFormats(&F, nullptr, 0);
        CharFormatFillUnset(F, DefaultCharFormat);
        Marks[size_t(Level)] = F;
    }
}

// Falls back to Arial with character set 1 when the index is unset, the font manager is absent or
// the font is unknown. For a font that is not installed, only the face is replaced by its
// substitute; the character set stays that of the registered font.
std::string LpFaceOf(int32_t FontIndex, uint8_t& CharSet) {
    CharSet = 1;
    if (FontIndex == UnsetInt32 || !FontManagerExists()) return "Arial";
    const TRegFont* F = FontManager().Font(FontIndex);
    if (!F) return "Arial";
    CharSet = uint8_t(F->Charset);
    std::string Face = F->GetFaceName();
    if (!F->Installed) {
        const std::string Sub = FontManager().GetSubstituteName(Face, true);
        if (!Sub.empty()) Face = Sub;
    }
    return Face.empty() ? "Arial" : Face;
}

// The level's own settings win, and the paragraph mark supplies those left unset. LpFaceOf and the
// size rule therefore have to run after the merge, since font and size often come from the mark.
void LpLoadLevel(const TListLevel& Level, const TCharFormat& Mark, TLpLevel& Out) {
    Out.Format = Level.CharFormat;
    TCharFormat M = Mark;
    // A bullet must not turn bold, struck through or raised just because the paragraph mark is.
    // Setting these unset properties to 0 before the merge keeps the mark's values out, while
    // properties not listed, such as size and colour, still come from it.
    if (LpIsBulletLevel(Level))
        for (int S : {int(csBold), int(csItalic), int(csStrike), int(csDoubleStrike), int(csSmallCaps), int(csAllCaps),
                      int(csScript), int(csSpacing), int(csKerning)})
            if (Out.Format[S] == UnsetInt32) Out.Format[S] = 0;
    CharFormatFillUnset(Out.Format, M);
    Out.Face = LpFaceOf(Out.Format[csFont], Out.CharSet);
    const int32_t Size = Out.Format[csSize] == UnsetInt32 ? 20 : Out.Format[csSize];
    // Caps the size at 36 half-points, rounds down to an even number and never goes below 2. So 25
    // becomes 24, 48 becomes 36, and 1 first becomes 0 and then 2.
    Out.HalfPoints = std::max(2, std::min(36, Size) / 2 * 2);
    Out.Bold = Out.Format[csBold] == 1;
    Out.Italic = Out.Format[csItalic] == 1;
    Out.Caps = Out.Format[csSmallCaps] == 1 || Out.Format[csAllCaps] == 1;
    Out.Picture = Level.PictureBullet;
    // A bullet of a symbol font that no installed face draws comes through the table.
    if (LpIsBulletLevel(Level) && !Out.Picture && Level.LevelText.size() == 1) {
        const char16_t C = SymbolBulletCharacter(Out.Face, Level.LevelText[0]);
        // A zero C means the table has no substitute and the original text is kept. Without a font
        // manager coverage cannot be checked, so a table entry is then always used.
        if (C && !(FontManagerExists() && FontManager().FaceCoversChar(Out.Face, Level.LevelText[0]))) {
            Out.SymbolText = WideString(1, C);
            Out.Face = "DejaVu Sans";
            Out.CharSet = 1;
        }
    }
}

WideString LpUpper(const WideString& Text) { return UpperCaseText(Text, GetUserDefaultLangID()); }

// Draws a picture bullet into the target rectangle of the bitmap.
void LpDrawPicture(TServiceBitmap& Bitmap, TShape& Shape, const TRect& Target, TColor Background) {
    if (!Shape.Picture || Target.IsEmpty()) return;
    TPaintRequest Request;
    Request.Dc = &Bitmap.DC;
    Request.Target = Target;
    Request.Background = Background;
    Shape.Picture->Draw(Request);
}

} // namespace

// A null From gives default options. StyleNames is not among the copied fields, so a caller that
// wants names or style formats per level has to fill it in.
TGenerateListPreviewOptions TGenerateListPreviewOptions::Create(const TGenerateListPreviewOptions* From) {
    TGenerateListPreviewOptions O;
    if (!From) return O;
    O.List = From->List;
    O.Style = From->Style;
    O.StyleIndex = From->StyleIndex;
    O.HideStyleNames = From->HideStyleNames;
    O.UseStartLevel = From->UseStartLevel;
    O.AssociatedList = From->AssociatedList;
    return O;
}

// The height is 85 percent of the font's pixel height, rounded, and the width follows the
// picture's aspect. If HalfPointsToFontHeight returns -13, H is (1105 + 50) / 100 = 11, and a 600
// by 100 picture gets W = 66. Against a 60 by 60 limit the ratio is 1.1, so the result is 60 by
// 10.
TSize PictureBulletDrawnSize(int32_t PictureWidthTwips, int32_t PictureHeightTwips, int32_t SizeHalfPoints,
                             TSize Limit) {
    // A picture without height has no aspect to scale by: nothing is drawn.
    if (PictureHeightTwips <= 0 || PictureWidthTwips <= 0) return TSize{};
    const int32_t Half = SizeHalfPoints == UnsetInt32 || SizeHalfPoints <= 0 ? 20 : SizeHalfPoints;
    int32_t H = (-HalfPointsToFontHeight(Half) * 85 + 50) / 100;
    int32_t W = MulDiv(PictureWidthTwips, H, PictureHeightTwips);
    // Limits are raised to at least 1 because the ratio below divides by them.
    const int32_t LimW = std::max(1, Limit.Cx), LimH = std::max(1, Limit.Cy);
    if (W > LimW || H > LimH) {
        const double R = std::max(double(W) / LimW, double(H) / LimH);
        W = std::max(2, int32_t(W / R + 0.5));
        H = std::max(2, int32_t(H / R + 0.5));
    }
    return TSize{std::max(W, 0), std::max(H, 0)};
}

// Symbol fonts may address their glyphs at 0xF000 to 0xF0FF, so that range is first folded onto
// 0x00 to 0xFF: with the face "Symbol", 0xF0B7 becomes 0xB7 and yields 0x2022. A result of 0 means
// there is no substitute, for an unknown code as well as for any other face.
char16_t SymbolBulletCharacter(const std::string& FaceName, char16_t Code) {
    const char16_t C = Code >= 0xF000 && Code <= 0xF0FF ? char16_t(Code - 0xF000) : Code;
    if (LpSameFace(FaceName, "Symbol")) {
        switch (C) {
        case 0xB7: return 0x2022;
        case 0xB0: return 0x00B0;
        case 0x2D: return 0x2212;
        case 0xA8: return 0x2666;
        default: return 0;
        }
    }
    if (LpSameFace(FaceName, "Wingdings")) {
        switch (C) {
        case 0xA7: return 0x25AA;
        case 0x71: return 0x2751;
        case 0x76: return 0x2756;
        case 0xD8: return 0x27A2;
        case 0xFC: return 0x2713;
        default: return 0;
        }
    }
    return 0;
}

// Levels out of range are clamped, so -1 gets the first colour and anything past the end gets the
// last.
TColor ListLevelPlaceholderColor(int32_t Level) {
    static const std::array<TColor, ListLevelCount> Colors = {
        RGB(0xFF, 0xD0, 0xD0), RGB(0xD0, 0xF0, 0xD0), RGB(0xD0, 0xD8, 0xFF), RGB(0xFF, 0xF0, 0xB0), RGB(0xF0, 0xD0, 0xFF),
        RGB(0xC8, 0xF0, 0xF0), RGB(0xFF, 0xE0, 0xC0), RGB(0xE0, 0xE0, 0xE0), RGB(0xE8, 0xF8, 0xC0)};
    return Colors[size_t(std::clamp(Level, 0, ListLevelCount - 1))];
}

void DrawListPreview(const TAutoList* List, int32_t SelectedLevel, TDoc* Doc, TColor Background,
                     TListPreviewMetrics* Metrics, const TGenerateListPreviewOptions* Options, uint32_t DrawFlags,
                     int32_t Lines, const TRect& Rect, TServiceBitmap& Canvas) {
    // Cleared ahead of the early return, so a caller with an empty rectangle reads default metrics
    // rather than values from an earlier call.
    if (Metrics) *Metrics = TListPreviewMetrics{};
    const int32_t Width = Rect.Width(), Height = Rect.Height();
    if (Width <= 0 || Height <= 0) return;
    // Sample texts and style lookups need a document, so the gallery's own stands in.
    // LoadListGallery has to run before its Doc is read.
    if (!Doc) {
        LoadListGallery(false);
        Doc = ListGallery().Doc.get();
    }
    // All layout below is relative to this bitmap, with 0,0 at its corner; Rect's position matters
    // again only in the final copy.
    TServiceBitmap Bitmap(Width, Height);
    Bitmap.AllocateBits();
    Bitmap.FillArea(0, 0, Width, Height, Background);
    TDeviceContext& Dc = Bitmap.DC;
    Dc.SetBkMode(TRANSPARENT);
    const bool Centred = (DrawFlags & lpfCentred) != 0;
    const bool HideNames = !Options || Options->HideStyleNames;

    if (!IsRealList(List)) {
        Dc.SelectFont(LpFont("Arial", 20, false, false, 1));
        Dc.SetTextColor(LpTextColor());
        const WideString Text = List ? u"(None)" : u"(No list)";
        const TSize S = LpExtent(Dc, Text);
        Dc.TextOutW((Width - S.Cx) / 2, (Height - S.Cy) / 2, Text.data(), int32_t(Text.size()));
    } else {
        const bool Simple = List->SingleLevel != 0;
        const int32_t N = Simple ? 1 : ListLevelCount;
        std::array<TCharFormat, ListLevelCount> Marks;
        LpMarkFormats(*List, N, Doc, Options, Marks);
        // An outline's levels without any mark format take the first one that has one.
        if (!Simple) {
            int32_t FirstSet = -1;
            for (int32_t L = 0; L < N && FirstSet < 0; ++L)
                if (!CharFormatIsClear(Marks[size_t(L)])) FirstSet = L;
            if (FirstSet >= 0)
                for (int32_t L = 0; L < N; ++L)
                    if (CharFormatIsClear(Marks[size_t(L)])) Marks[size_t(L)] = Marks[size_t(FirstSet)];
        }
        Dc.SelectFont(LpFont("Arial", 20, false, false, 1));
        // H is the height of one text row and is shared by all levels. It starts from the plain
        // Arial height and grows to the tallest font or picture, so rows stay evenly spaced
        // whatever each level uses.
        int32_t H = LpTextHeight(Dc);
        const TSize PictureLimit = Centred ? TSize{Width * 9 / 10, Height * 9 / 10} : TSize{60, 60};
        std::array<TLpLevel, ListLevelCount> Levels;
        for (int32_t M = 0; M < N; ++M) {
            TLpLevel& V = Levels[size_t(M)];
            LpLoadLevel(List->Levels[size_t(M)], Marks[size_t(M)], V);
            Dc.SelectFont(LpFont(V.Face, V.HalfPoints, V.Bold, V.Italic, V.CharSet));
            H = std::max(H, LpTextHeight(Dc));
            if (V.Picture) {
                // The raw size is used here, not the capped HalfPoints, so a picture bullet is
                // bounded by PictureLimit instead of the 36 half-point cap. An unset size is
                // handled inside PictureBulletDrawnSize.
                const int32_t Size = V.Format[csSize];
                V.PictureSize = PictureBulletDrawnSize(V.Picture->Props.GoalWidth, V.Picture->Props.GoalHeight,
                                                       Size, PictureLimit);
                H = std::max(H, V.PictureSize.Cy);
            }
        }
        H = std::max(H, 1);
        bool TooSmall = false;
        int32_t C;
        if (Lines == AutoPreviewLines) {
            // Each level takes two rows, its numbered line and a continuation line, and 14 is the
            // 7-pixel margin at top and bottom. With Height 200 and H 16, T is 186 / 32 = 5, so
            // five levels are shown.
            const int32_t T = (Height - 14) / (2 * H);
            TooSmall = T <= 1;
            C = std::min(9, std::max(2, T));
        } else {
            C = std::clamp(Lines, 1, 9);
        }
        // Spare height is shared among the 2 * C rows. Continuing with Height 200, H 16 and C 5, U
        // is 26 / 10 = 2, split into 1 above and 1 below, so P is 18 and the total 2 * 18 * 5 + 14
        // = 194 still fits. An odd pixel goes above the text.
        const int32_t U = std::max(0, (Height - 2 * H * C - 14) / (2 * C));
        const int32_t Above = U < 2 ? U : U - U / 2;
        const int32_t Below = U < 2 ? 0 : U / 2;
        const int32_t P = Above + H + Below;
        int32_t F = 0;
        if (!Simple && SelectedLevel != NoListLevel && SelectedLevel > 0) {
            const int32_t S = std::min(SelectedLevel, ListLevelCount - 1);
            // F is the first level shown, chosen to put the selected one near the middle without
            // running past the ninth. With C 5 and level 7 selected, it is min(4, 5) = 4, showing
            // levels 4 to 8. When space is too small, the selected level itself comes first.
            F = TooSmall ? S : std::min(9 - C, std::max(0, S - C / 2));
        }
        auto SampleText = [&](int32_t I) {
            const int32_t L = Simple ? 0 : I;
            const TLpLevel& V = Levels[size_t(L)];
            if (!V.SymbolText.empty()) return V.SymbolText;
            WideString T = Doc ? Doc->ListLevelSampleText(*List, I) : List->Levels[size_t(L)].LevelText;
            return V.Caps ? LpUpper(T) : T;
        };
        auto NamesOf = [&](int32_t Level) {
            std::string Joined;
            if (!Options) return Joined;
            for (const auto& [Name, L] : Options->StyleNames)
                if (L == Level) Joined += (Joined.empty() ? "" : ", ") + Name;
            return Joined;
        };
        HFONT NameFont = LpFont("Arial", 16, false, false, 1);
        if (Metrics) {
            // Starting from Width means the reported need is never less than what the caller
            // already gave.
            int32_t W = Width;
            for (int32_t L = 0; L < N; ++L) {
                const TListLevel& Lv = List->Levels[size_t(L)];
                const TLpLevel& V = Levels[size_t(L)];
                const int32_t Left = GetParFormatField(Lv.ParFormat, paLeftIndent);
                const int32_t First = GetParFormatField(Lv.ParFormat, paFirstIndent);
                // Indents are drawn at a fifth of their size, each divided separately and
                // truncated toward zero. Indents of 48 and -24 pixels give 9 - 4, plus 14 for the
                // two side margins. The drawing loop must use the same arithmetic or the measured
                // width would not match.
                int32_t X = (Left == UnsetInt32 ? 0 : TwipsToPixels(Left) / 5) +
                            (First == UnsetInt32 ? 0 : TwipsToPixels(First) / 5) + 14;
                if (V.Picture) {
                    X += V.PictureSize.Cx;
                } else {
                    Dc.SelectFont(LpFont(V.Face, V.HalfPoints, V.Bold, V.Italic, V.CharSet));
                    X += LpExtent(Dc, SampleText(L)).Cx;
                }
                if (!HideNames) {
                    const std::string Names = NamesOf(L);
                    if (!Names.empty()) {
                        Dc.SelectFont(NameFont);
                        X += LpExtent(Dc, AnsiToWide(Names)).Cx + 8;
                    }
                }
                W = std::max(W, X);
            }
            Metrics->NeededWidth = W;
            // Asks for room for all nine outline levels, or at least two lines of a single-level
            // list, at the present row pitch. With P 18 an outline needs 9 * 36 + 14 = 338 pixels.
            Metrics->NeededHeight = std::max(Height, (Simple ? std::max(2, C) : 9) * 2 * P + 14);
            // The height of the levels skipped above the first one shown.
            Metrics->FirstLevelOffset = 2 * P * F;
            if (Width < W || TooSmall || (!Simple && C < 9)) {
                Metrics->Truncated = 1;
                Metrics->NeededWidth = W + 20;
            }
        }
        const int32_t LastShown = std::min(8, F + C - 1);
        for (int32_t I = F; I <= LastShown; ++I) {
            const int32_t L = Simple ? 0 : I;
            const TListLevel& Lv = List->Levels[size_t(L)];
            const TLpLevel& V = Levels[size_t(L)];
            Dc.SelectFont(LpFont(V.Face, V.HalfPoints, V.Bold, V.Italic, V.CharSet));
            const int32_t Slot15 = V.Format[csTextColor];
            Dc.SetTextColor(Slot15 == UnsetInt32 || Slot15 == ColorAutomatic ? LpTextColor() : LpVisible(TColor(Slot15)));
            int32_t Th = LpTextHeight(Dc);
            if (V.Picture) Th = std::max(Th, V.PictureSize.Cy);
            const int32_t Left = GetParFormatField(Lv.ParFormat, paLeftIndent);
            const int32_t First = GetParFormatField(Lv.ParFormat, paFirstIndent);
            const int32_t X0 = Left == UnsetInt32 ? 0 : TwipsToPixels(Left) / 5;
            // A negative first-line indent puts the number left of X0, where the continuation bar
            // begins, so the hanging indent shows in miniature.
            const int32_t Xn = X0 + (First == UnsetInt32 ? 0 : TwipsToPixels(First) / 5);
            const int32_t Y0 = 2 * P * (I - F) + 7;
            int32_t NumberWidth = 0;
            if (V.Picture) {
                const int32_t Pw = V.PictureSize.Cx, Ph = V.PictureSize.Cy;
                NumberWidth = Pw;
                if (Pw > 0 && Ph > 0) {
                    const TRect Target = Centred
                                             ? TRect{(Width - Pw) / 2, (Height - Ph) / 2, (Width - Pw) / 2 + Pw,
                                                     (Height - Ph) / 2 + Ph}
                                             : TRect{Xn + 7, Y0 + Above + H - (H - Ph) / 2 - Ph, Xn + 7 + Pw,
                                                     Y0 + Above + H - (H - Ph) / 2};
                    LpDrawPicture(Bitmap, *V.Picture, Target, Background);
                }
            } else {
                const WideString Text = SampleText(I);
                const TSize S = LpExtent(Dc, Text);
                NumberWidth = S.Cx;
                if (!Text.empty()) {
                    if (Centred) Dc.TextOutW((Width - S.Cx) / 2, (Height - S.Cy) / 2, Text.data(), int32_t(Text.size()));
                    else Dc.TextOutW(Xn + 7, Y0 + Above + (H - Th) / 2, Text.data(), int32_t(Text.size()));
                }
            }
            // Centred drawing shows just the number or picture, without names or bars. Each shown
            // level lands on the same middle point, so this mode suits a Lines value of 1, where F
            // picks the selected level.
            if (Centred) continue;
            const TColor BarColor = !Simple && I == SelectedLevel ? LpVisible(LpSelectedBarColor) : LpVisible(LpBarColor);
            // The bar starts 7 pixels after the number to match the side margin, plus another 7
            // when something follows the number.
            int32_t BarLeft = Xn + NumberWidth + 7 + (Lv.Follow == lfNothing ? 0 : 7);
            const int32_t BarTop = Y0 + (P - 3) / 2;
            const int32_t BarRight = Width - 7;
            if (!HideNames) {
                const std::string Names = NamesOf(Simple ? 0 : I);
                if (!Names.empty()) {
                    Dc.SelectFont(NameFont);
                    Dc.SetTextColor(LpVisible(LpBarColor));
                    const WideString W = AnsiToWide(Names);
                    const TSize S = LpExtent(Dc, W);
                    Dc.TextOutW(BarLeft + 5, BarTop - (S.Cy - 3) / 2, W.data(), int32_t(W.size()));
                    // The first bar gives way to the style names and begins 3 pixels after them.
                    BarLeft = BarLeft + 5 + S.Cx + 3;
                }
            }
            // FillArea is called on the bitmap rather than on Dc, so text still queued by GDI is
            // flushed first to keep the drawing order.
            Dc.Flush();
            // A wide number or long names can leave no room before the right margin, in which case
            // the bar is left out.
            if (BarLeft < BarRight) Bitmap.FillArea(BarLeft, BarTop, BarRight, BarTop + 3, BarColor);
            const int32_t Bar2Top = Y0 + P + (P - 3) / 2;
            if (X0 + 7 < BarRight) Bitmap.FillArea(X0 + 7, Bar2Top, BarRight, Bar2Top + 3, BarColor);
        }
    }
    // Drawn after either branch, so the marker lies on top of the sample and can also appear with
    // the "no list" text, where kind 0 supplies the colour.
    if (DrawFlags & lpfDefaultMarker) {
        Dc.SelectFont(LpFont("Times New Roman", Height < 120 ? 14 : 16, true, false, 1));
        Dc.SetTextColor(LpVisible(LpKindColor(IsRealList(List) ? List->Kind() : 0)));
        const WideString D = u"D";
        const TSize S = LpExtent(Dc, D);
        Dc.TextOutW(Width - S.Cx - 3, 1, D.data(), 1);
    }
    // GDI may still hold queued drawing, which must reach the bitmap before its bits are read
    // directly.
    Dc.Flush();
    // The one copy to the target.
    uint32_t* To = Canvas.Bits();
    const uint32_t* From = Bitmap.Bits();
    if (!To || !From) return;
    // Anything queued for the canvas has to land first, or it could later paint over the copied
    // pixels.
    Canvas.DC.Flush();
    for (int32_t Y = 0; Y < Height; ++Y) {
        const int32_t Ty = Rect.Top + Y;
        // Rect may lie partly outside the canvas; rows and columns beyond its edges are skipped,
        // which keeps the index below in bounds.
        if (Ty < 0 || Ty >= Canvas.Height) continue;
        for (int32_t X = 0; X < Width; ++X) {
            const int32_t Tx = Rect.Left + X;
            if (Tx < 0 || Tx >= Canvas.Width) continue;
            To[size_t(Ty) * size_t(Canvas.Width) + size_t(Tx)] = From[size_t(Y) * size_t(Width) + size_t(X)];
        }
    }
}

} // namespace qv

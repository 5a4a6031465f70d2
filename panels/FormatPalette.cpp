/*
 * Loads, edits, compares and saves the palette, all on the style list of one private document.
 * FormatPalette() makes the store on first use; Create then feeds either the saved text or the
 * built-in resource to LoadFromText, which replaces the whole document. Edits change the style
 * list in place, and SaveToSettings writes the document back as RTF. The editing methods do not
 * touch Custom, so whoever edits a built-in palette has to set it or the change is not saved.
 */
#include "panels/FormatPalette.h"

#include "commands/CheckedState.h"
#include "commands/HotKeys.h"
#include "document/Doc.h"
#include "document/FormattingEdits.h"
#include "document/Services.h"
#include "document/Styles.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/DocWriter.h"
#include "foundation/Memory.h"
#include "foundation/Constants.h"
#include "foundation/Options.h"
#include "foundation/Resources.h"
#include "foundation/Settings.h"

#include <algorithm>
#include <exception>

namespace qv {

namespace {

// Not destroyed at exit: its document gives fragments back to pools that may be
// gone by then. The program's shut-down frees it (FreeFormatPalette).
TFormatPalette*& FPStore() {
    static TFormatPalette* Store = nullptr;
    return Store;
}

// Built-in styles are not identified while the palette reads its sheet, so that
// the entries keep the names they were written with.
class TFPMatchingOff {
public:
    // Keeps the earlier value instead of assuming false, so a suspension already in force outlasts
    // this one.
    TFPMatchingOff() : FWas(StyleManager().Suspended) { StyleManager().Suspended = true; }
    ~TFPMatchingOff() { StyleManager().Suspended = FWas; }

private:
    bool FWas;
};

bool FPNamesEqual(const AnsiString& A, const AnsiString& B) {
    return CompareTextInUserLocale(AnsiToWide(A), AnsiToWide(B), true) == 0;
}

} // namespace

// Empty text fails the RTF test and takes the fallback path, which gives the other methods a
// document with one style to work on even before Create.
TFormatPalette::TFormatPalette() { LoadFromText(std::string()); }

TFormatPalette::~TFormatPalette() = default;

// Reads the setting under the root prefix and puts the caller's prefix back before the text is
// parsed. Custom stays true when the stored text opens; LoadDefault turns it off.
void TFormatPalette::Create(TSettingsStorage* Storage) {
    Custom = true;
    if (Storage) {
        TSettingsStorage& S = *Storage;
        const std::string Kept = S.Prefix;
        S.Prefix = SettingsRootPrefix;
        const std::string Text = S.ReadLongString("FormatPalette", "");
        S.Prefix = Kept;
        if (!Text.empty() && LoadFromText(Text)) return;
    }
    LoadDefault();
}

// The old document dies here, and with it any TStyle pointer obtained from Entry; fetch entries
// again after a load.
bool TFormatPalette::LoadFromText(const std::string& Rtf) {
    Doc = std::make_unique<TDoc>(true);
    bool Opened = false;
    // Only RTF text is a palette (the reader would take other text as plain text).
    if (Rtf.compare(0, 5, "{\\rtf") == 0) {
        TFPMatchingOff Matching;
        TOpenFlags Flags;
        Flags.NoPrompts = true;
        Flags.NoCopyQuestion = true;
        Flags.SuppressOpenError = true;
        // A reader that throws counts as a text that did not open, so the half-read document is
        // dropped below.
        try {
            Opened = OpenRtfText(*Doc, Rtf, Flags);
        } catch (const std::exception&) {
            Opened = false;
        }
    }
    if (!Opened) {
        // A damaged text leaves a palette without entries: only "Normal".
        Doc = std::make_unique<TDoc>(true);
        // Whatever styles InitNew brings, the loop removes the last until one is left: of five,
        // indices 4, 3, 2 and 1 go and 0 stays. Add covers a list that is empty.
        Doc->InitNew();
        while (Doc->Styles->Count() > 1) Doc->Styles->DeleteStyle(Doc->Styles->Count() - 1);
        if (Doc->Styles->Count() == 0) Doc->Styles->Add("Normal");
    }
    Doc->SetZoom(100);
    return Opened;
}

// A resource that is not found is loaded as empty text and gives a palette without entries. Custom
// is cleared in either case, so nothing but an empty setting is saved for it.
void TFormatPalette::LoadDefault() {
    const TEmbeddedResource* Resource = FindEmbeddedResource(FormatPaletteResource);
    LoadFromText(Resource ? std::string(reinterpret_cast<const char*>(Resource->Data), Resource->Size) : std::string());
    Custom = false;
}

// Answers an empty string when writing fails; Create reads an empty setting as a request for the
// built-in palette.
std::string TFormatPalette::ToText() const {
    TMemory Buffer;
    TDocSavingOptions Saving;
    Saving.ToMemory = 1;
    Saving.Output = &Buffer;
    Saving.Format = dfRtf;
    Saving.Flags = dsfCopy;
    Saving.Range = Doc->GetMainTextRange();
    if (WriteDocument(*Doc, Saving) != WriteSucceeded) return std::string();
    return std::string(reinterpret_cast<const char*>(Buffer.Data), size_t(Buffer.Size));
}

void TFormatPalette::SaveToSettings(TSettingsStorage& Storage) const {
    const std::string Kept = Storage.Prefix;
    Storage.Prefix = SettingsRootPrefix;
    // The empty value is written and not skipped, so that an earlier custom text is replaced and
    // does not return at the next start.
    Storage.WriteLongString("FormatPalette", Custom ? ToText() : std::string());
    Storage.Prefix = Kept;
}

TStyleList& TFormatPalette::Styles() const { return *Doc->Styles; }

// Four styles make three entries, as style 0 is left out; max keeps an empty list from giving -1.
int32_t TFormatPalette::EntryCount() const { return std::max(0, Styles().Count() - 1); }

TStyle* TFormatPalette::Entry(int32_t Index) const { return Index >= 1 ? Styles().At(Index) : nullptr; }

// Entries without a hot key hold 0, so a search for 0 would hit the first of them. With duplicates
// the lowest index wins.
int32_t TFormatPalette::IndexOfHotKey(uint32_t Key) const {
    if (Key == 0) return -1;
    for (int32_t I = 1; I < Styles().Count(); ++I)
        if (Styles().At(I)->HotKey == Key) return I;
    return -1;
}

// With "Format 1" and "format 3" present the answer is "Format 2". The loop ends because a finite
// list cannot take up all numbers.
std::string TFormatPalette::FreeFormatName() const {
    for (int32_t N = 1;; ++N) {
        const std::string Name = "Format " + std::to_string(N);
        bool Taken = false;
        for (int32_t I = 1; I < Styles().Count() && !Taken; ++I) Taken = FPNamesEqual(Styles().At(I)->Name, Name);
        if (!Taken) return Name;
    }
}

// The name is chosen before the style joins the list, so the new entry does not compete with
// itself.
int32_t TFormatPalette::AddEntry(const TCharFormat* Format) {
    auto Style = std::make_unique<TStyle>(Doc->Styles.get());
    Style->Name = Style->DisplayName = FreeFormatName();
    if (Format) Style->CharFormat = *Format;
    else CharFormatClear(Style->CharFormat);
    Styles().AddStyle(std::move(Style));
    return Styles().Count() - 1;
}

// Styles refer to one another by index, so a swap has to redirect BasedOn and NextStyle throughout
// the list, Normal included. After exchanging 2 and 3, a style based on 2 is based on 3 and still
// has the same parent. The else keeps a reference from being turned twice.
void TFormatPalette::ExchangeEntries(int32_t A, int32_t B) {
    if (!Entry(A) || !Entry(B) || A == B) return;
    TStyleList& L = Styles();
    std::swap(L.Items[size_t(A)], L.Items[size_t(B)]);
    for (auto& S : L.Items) {
        for (int32_t* Ref : {&S->BasedOn, &S->NextStyle}) {
            if (*Ref == A) *Ref = B;
            else if (*Ref == B) *Ref = A;
        }
    }
    // A style's paragraph format carries the style's own index, which changed with its place.
    SetParFormatField(L.Items[size_t(A)]->ParFormat, paStyle, A);
    SetParFormatField(L.Items[size_t(B)]->ParFormat, paStyle, B);
}

// Going through Entry keeps index 0, and so "Normal", from being deleted.
void TFormatPalette::DeleteEntry(int32_t Index) {
    if (Entry(Index)) Styles().DeleteStyle(Index);
}

bool TFormatPalette::IsBrushEntry(int32_t Index) const {
    const TStyle* E = Entry(Index);
    if (!E) return false;
    const TFormatBrush& Brush = FormatBrush();
    // A brush that holds a named style matches no entry, even if the formats are the same.
    if (!Brush.StyleName.empty() || !CharFormatsEqual(Brush.CharFormat, E->CharFormat)) return false;
    // The brush keeps the paragraph format without its place-bound attributes.
    TParFormat Own = E->ParFormat;
    for (int Attribute : {int(paStyle), int(paOutlineLevel), int(paList), int(paListLevel), int(paTableLevel),
                          int(paCollapsed)})
        UnsetParFormatField(Own, Attribute);
    return ParFormatsEqual(Brush.ParFormat, Own);
}

std::string TFormatPalette::EntryText(int32_t Index, bool ShowHotKey) const {
    const TStyle* E = Entry(Index);
    if (!E) return std::string();
    if (ShowHotKey && E->HotKey != 0) return E->Name + " (" + THotKeyManager::KeyCodeToText(E->HotKey) + ")";
    return E->Name;
}

// Sizes here are in half-points: 22 is 11 points, and an entry of 48 (24 points) is drawn at 28
// (14 points) so that it fits the row.
TCharFormat TFormatPalette::DrawCharFormat(int32_t Index) const {
    TCharFormat F = DefaultCharFormat;
    const int32_t DefaultFont = F[csFont];
    F[csSize] = 22;
    if (const TStyle* E = Entry(Index)) CharFormatOverwriteSet(F, E->CharFormat);
    // A symbol font would make the name unreadable.
    if (F[csFont] != UnsetInt32 && IsSymbolFont(F[csFont])) F[csFont] = DefaultFont;
    // The unset marker is replaced before the clamp, which would otherwise turn it into a real
    // size at one of the limits.
    F[csSize] = std::clamp<int32_t>(F[csSize] == UnsetInt32 ? 22 : F[csSize], 8, 28);
    return F;
}

// Takes over borders other than 0 and shading that is not negative; indents, spacing and the like
// stay at their defaults.
TParFormat TFormatPalette::DrawParFormat(int32_t Index) const {
    TParFormat P = DefaultParFormat;
    if (const TStyle* E = Entry(Index)) {
        const int32_t Borders = GetParFormatField(E->ParFormat, paBorders);
        if (Borders != UnsetInt32 && Borders != 0) SetParFormatField(P, paBorders, Borders);
        const int32_t Shading = GetParFormatField(E->ParFormat, paShading);
        if (Shading != UnsetInt32 && Shading >= 0) SetParFormatField(P, paShading, Shading);
    }
    return P;
}

bool FormatPaletteExists() { return FPStore() != nullptr; }

TFormatPalette& FormatPalette() {
    TFormatPalette*& Store = FPStore();
    if (!Store) {
        // The pointer is stored after Create has finished, so code run by Create must not call
        // FormatPalette(): it would find no store and start another. The unique_ptr frees the
        // object if Create throws.
        auto Made = std::make_unique<TFormatPalette>();
        Made->Create(HasCommandLineSwitch(clsDontLoadSettings) ? nullptr : &OptionsHolder().Storage());
        Store = Made.release();
    }
    return *Store;
}

// Clearing the pointer makes a second call harmless, but a later FormatPalette() would load a
// fresh store.
void FreeFormatPalette() {
    delete FPStore();
    FPStore() = nullptr;
}

} // namespace qv

/*
 * Finds the configured layout names, gives the language id of a name, and compiles a layout into a
 * table of characters. Names travel as "layout(variant)" strings: the comma lists of the
 * environment or the system file are joined into that form, and both the language lookup and Load
 * split it again. Load asks xkbcommon for the characters of the whole key range at once and then
 * releases the xkbcommon objects, so CharOf is a plain table lookup.
 */
#include "platform/Keyboard.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <xkbcommon/xkbcommon.h>

namespace qv {

namespace {

// One row of the language table. Name is either a bare layout or a layout with its variant,
// spelled just as KbCombineLayouts builds it, since the lookup compares whole strings.
struct TLayoutLanguage {
    const char* Name;
    uint16_t LangId;
};

// XKB layout names (and the variants that change the language) with the Windows
// language of the keyboard.
constexpr TLayoutLanguage LayoutLanguages[] = {
    {"am", 0x042B},      {"ara", 0x0401},     {"at", 0x0C07},      {"az", 0x042C},      {"ba", 0x141A},
    {"be", 0x080C},      {"bg", 0x0402},      {"br", 0x0416},      {"by", 0x0423},      {"ca", 0x0C0C},
    {"ch", 0x0807},      {"ch(fr)", 0x100C},  {"cn", 0x0804},      {"cz", 0x0405},      {"de", 0x0407},
    {"dk", 0x0406},      {"ee", 0x0425},      {"es", 0x0C0A},      {"fi", 0x040B},
    {"fo", 0x0438},      {"fr", 0x040C},      {"gb", 0x0809},      {"ge", 0x0437},      {"gr", 0x0408},
    {"hr", 0x041A},      {"hu", 0x040E},      {"ie", 0x1809},      {"il", 0x040D},      {"in", 0x0439},
    {"iq", 0x0801},      {"ir", 0x0429},      {"is", 0x040F},      {"it", 0x0410},      {"jp", 0x0411},
    {"kr", 0x0412},      {"kz", 0x043F},      {"latam", 0x080A},   {"lt", 0x0427},      {"lv", 0x0426},
    {"mk", 0x042F},      {"mt", 0x043A},      {"nl", 0x0413},      {"no", 0x0414},      {"pk", 0x0420},
    {"pl", 0x0415},      {"pt", 0x0816},      {"ro", 0x0418},      {"rs", 0x0C1A},      {"rs(latin)", 0x081A},
    {"ru", 0x0419},      {"se", 0x041D},      {"si", 0x0424},      {"sk", 0x041B},      {"sy", 0x0401},
    {"th", 0x041E},      {"tr", 0x041F},      {"tw", 0x0404},      {"ua", 0x0422},      {"us", 0x0409},
    {"uz", 0x0443},      {"vn", 0x042A},      {"za", 0x1C09},
};

// Splits "ch(fr)" into "ch" and "fr": the bracket is found at 2 and its partner at 5, so the
// variant is the two characters from 3. Without a closing bracket the variant runs to the end of
// the name.
void KbSplitLayoutName(const std::string& Name, std::string& Layout, std::string& Variant) {
    size_t Open = Name.find('(');
    if (Open == std::string::npos) {
        Layout = Name;
        Variant.clear();
        return;
    }
    Layout = Name.substr(0, Open);
    size_t Close = Name.find(')', Open);
    Variant = Name.substr(Open + 1, Close == std::string::npos ? std::string::npos : Close - Open - 1);
}

// Empty items are kept, because the position of an item pairs a layout with its variant. ",fr"
// gives an empty item and "fr"; an empty text gives one empty item.
std::vector<std::string> KbSplitCommaList(const std::string& Text) {
    std::vector<std::string> Items;
    size_t Start = 0;
    while (true) {
        size_t Comma = Text.find(',', Start);
        Items.push_back(Text.substr(Start, Comma == std::string::npos ? std::string::npos : Comma - Start));
        if (Comma == std::string::npos) break;
        Start = Comma + 1;
    }
    return Items;
}

// Pairs the lists by position: layouts "us,ch" with variants ",fr" give "us" and "ch(fr)". The
// variant list may be shorter than the layout list. An empty layout is dropped together with its
// variant, without shifting the later pairs.
std::vector<std::string> KbCombineLayouts(const std::string& Layouts, const std::string& Variants) {
    std::vector<std::string> Names = KbSplitCommaList(Layouts);
    std::vector<std::string> Vars = KbSplitCommaList(Variants);
    std::vector<std::string> Out;
    for (size_t I = 0; I < Names.size(); ++I) {
        if (Names[I].empty()) continue;
        std::string Name = Names[I];
        if (I < Vars.size() && !Vars[I].empty()) Name += "(" + Vars[I] + ")";
        Out.push_back(Name);
    }
    return Out;
}

// XKBLAYOUT="us,de" style settings of the system keyboard file.
std::string KeyboardFileValue(const std::string& Text, const char* Key) {
    size_t Pos = 0;
    std::string Value;
    while (Pos < Text.size()) {
        size_t End = Text.find('\n', Pos);
        std::string Line = Text.substr(Pos, End == std::string::npos ? std::string::npos : End - Pos);
        Pos = End == std::string::npos ? Text.size() : End + 1;
        size_t KeyLength = std::strlen(Key);
        // The equals sign must follow the key directly, so a longer setting name that starts with
        // the same letters does not match, nor does a line commented out with a hash sign.
        if (Line.compare(0, KeyLength, Key) != 0 || Line.size() <= KeyLength || Line[KeyLength] != '=') continue;
        // The search goes on after a match, so the last setting of the key in the file wins, as it
        // would in a shell.
        Value = Line.substr(KeyLength + 1);
        while (!Value.empty() && (Value.back() == '\r' || Value.back() == ' ')) Value.pop_back();
        // The length check keeps a lone quote from counting as both the opening and the closing
        // one.
        if (Value.size() >= 2 && (Value.front() == '"' || Value.front() == '\'') && Value.back() == Value.front())
            Value = Value.substr(1, Value.size() - 2);
    }
    return Value;
}

} // namespace

std::vector<std::string> ConfiguredKeyboardLayouts() {
    const char* Layouts = std::getenv("XKB_DEFAULT_LAYOUT");
    // A variable that is set but empty counts as unset and leads on to the system file.
    if (Layouts && *Layouts) {
        const char* Variants = std::getenv("XKB_DEFAULT_VARIANT");
        std::vector<std::string> Out = KbCombineLayouts(Layouts, Variants ? Variants : "");
        if (!Out.empty()) return Out;
    }
    std::ifstream In("/etc/default/keyboard");
    if (In) {
        std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        if (Text.size() < 65536) {
            std::vector<std::string> Out =
                KbCombineLayouts(KeyboardFileValue(Text, "XKBLAYOUT"), KeyboardFileValue(Text, "XKBVARIANT"));
            if (!Out.empty()) return Out;
        }
    }
    return {"us"};
}

// The full name is tried before the bare layout, so "ch(fr)" gives 0x100C and not the 0x0807 of
// "ch". A variant without a row of its own, such as "fr(azerty)", falls back to its layout, here
// 0x040C.
uint16_t LanguageOfKeyboardLayout(const std::string& Name) {
    for (const auto& L : LayoutLanguages)
        if (Name == L.Name) return L.LangId;
    std::string Layout, Variant;
    KbSplitLayoutName(Name, Layout, Variant);
    for (const auto& L : LayoutLanguages)
        if (Layout == L.Name) return L.LangId;
    return 0;
}

struct TXkbLayout::TData {
    std::vector<char32_t> Chars;   // two per key code: without and with Shift
};

std::unique_ptr<TXkbLayout> TXkbLayout::Load(const std::string& Name) {
    std::string Layout, Variant;
    KbSplitLayoutName(Name, Layout, Variant);
    if (Layout.empty()) return nullptr;
    // The flag makes xkbcommon ignore the XKB_DEFAULT variables, so the result depends on Name
    // alone.
    xkb_context* Context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!Context) return nullptr;
    xkb_context_set_log_level(Context, XKB_LOG_LEVEL_CRITICAL);
    xkb_rule_names Names{};
    Names.rules = "evdev";
    Names.model = "pc105";
    Names.layout = Layout.c_str();
    Names.variant = Variant.empty() ? nullptr : Variant.c_str();
    xkb_keymap* Keymap = xkb_keymap_new_from_names(Context, &Names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // The keymap holds its own reference to the context, so ours can go at once, whether or not
    // compiling succeeded.
    xkb_context_unref(Context);
    if (!Keymap) return nullptr;
    xkb_state* State = xkb_state_new(Keymap);
    if (!State) {
        xkb_keymap_unref(Keymap);
        return nullptr;
    }
    std::unique_ptr<TXkbLayout> L(new TXkbLayout);
    L->FData = std::make_unique<TData>();
    L->FMin = xkb_keymap_min_keycode(Keymap);
    L->FMax = xkb_keymap_max_keycode(Keymap);
    // Bounds the table. A reversed or very wide key range is cut to the single key FMin, and
    // CharOf then answers 0 for the others.
    if (L->FMax < L->FMin || L->FMax - L->FMin > 4096) L->FMax = L->FMin;
    xkb_mod_index_t ShiftIndex = xkb_keymap_mod_get_index(Keymap, XKB_MOD_NAME_SHIFT);
    // Without a Shift modifier in the keymap the mask is 0, and both characters of a key come out
    // the same.
    xkb_mod_mask_t ShiftMask = ShiftIndex == XKB_MOD_INVALID ? 0 : (xkb_mod_mask_t(1) << ShiftIndex);
    L->FData->Chars.assign(size_t(L->FMax - L->FMin + 1) * 2, 0);
    for (int Shift = 0; Shift < 2; ++Shift) {
        // Only the pressed modifiers are set; latched and locked ones stay 0, so Caps Lock has no
        // part in the table.
        xkb_state_update_mask(State, Shift ? ShiftMask : 0, 0, 0, 0, 0, 0);
        for (uint32_t Key = L->FMin; Key <= L->FMax; ++Key)
            L->FData->Chars[size_t(Key - L->FMin) * 2 + size_t(Shift)] = xkb_state_key_get_utf32(State, Key);
    }
    xkb_state_unref(State);
    xkb_keymap_unref(Keymap);
    return L;
}

// Defined here because unique_ptr needs the complete TData to delete it, and the header only
// declares that type.
TXkbLayout::~TXkbLayout() = default;

// With FMin 8, key 24 with Shift is entry (24 - 8) * 2 + 1 = 33. The range check must come first,
// as the subtraction is unsigned.
char32_t TXkbLayout::CharOf(uint32_t KeyCode, bool Shift) const {
    if (KeyCode < FMin || KeyCode > FMax) return 0;
    return FData->Chars[size_t(KeyCode - FMin) * 2 + (Shift ? 1 : 0)];
}

} // namespace qv

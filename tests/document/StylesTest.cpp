/*
 * Checks style lists: the standard sheet, recognition of built-in names, lookups, inheritance,
 * deletion, import and descriptions. BasedOn and NextStyle are indexes into the list that holds
 * the style, with -1 for none, so deleting or importing styles has to renumber them. Each style's
 * paragraph format also carries the style's own index in paStyle, which must follow such moves.
 * UnsetInt32 marks a property a style does not set itself; its value then comes from the styles it
 * is based on. The lists are mostly built by hand, and the import tests answer the program's
 * questions through a message box script.
 */
#include "document/Doc.h"
#include "document/Lists.h"
#include "document/Styles.h"
#include "foundation/MsgBox.h"

#include <gtest/gtest.h>

namespace qv {
namespace QV_FILE_NS {

TEST(Styles, StandardSheetHasItsStylesAndBuiltInIdentities) {
    const TStyleList& S = StyleManager().Standard;
    ASSERT_EQ(S.Count(), 34);
    EXPECT_EQ(S.At(0)->Name, "Normal");
    EXPECT_EQ(S.At(0)->CharFormat[csSize], 20);
    // Outline and list levels count from zero, so the heading with built-in id 3 is at level 2.
    EXPECT_EQ(S.At(3)->BuiltInId, 3);
    EXPECT_EQ(GetParFormatField(S.At(3)->ParFormat, paOutlineLevel), 2);
    EXPECT_EQ(GetParFormatField(S.At(3)->ParFormat, paListLevel), 2);
    EXPECT_EQ(S.At(10)->Name, "Header");
    // Header names itself as its next style.
    EXPECT_EQ(S.At(10)->NextStyle, 10);
    // The place in the list and the built-in id are separate numbers: index 12 holds id 91.
    EXPECT_EQ(S.At(12)->BuiltInId, 91);   // TOC Title
    EXPECT_EQ(S.At(12)->BasedOn, -1);
    EXPECT_EQ(GetParFormatField(S.At(21)->ParFormat, paLeftIndent), 1920);   // TOC 9
    EXPECT_EQ(GetParFormatField(S.At(30)->ParFormat, paLeftIndent), 2400);   // Index 9
    // A negative first-line indent hangs: with a left indent of 2400 the first line starts at
    // 2160.
    EXPECT_EQ(GetParFormatField(S.At(30)->ParFormat, paFirstIndent), -240);
    EXPECT_EQ(S.At(31)->Name, "Index Heading");
    EXPECT_EQ(S.At(33)->Name, "Endnote Text");
    // The rule for the whole sheet: a style's paragraph format names the style's own index.
    for (int32_t I = 0; I < S.Count(); ++I) EXPECT_EQ(GetParFormatField(S.At(I)->ParFormat, paStyle), I);
}

TEST(Styles, BuiltInNamesMatchIgnoringCaseButNotInFrench) {
    TStyleList L(nullptr);
    L.Add("hEaDiNg 1");
    L.Add("Titre 1");
    L.Add("My Style");
    // A match sets the id, puts the name into its standard spelling and fills in the outline
    // level. A name that matches nothing keeps the id -1. "Titre 1" stays unmatched, because
    // French names are turned into English ones by a separate function, which also ignores case.
    StyleManager().MatchBuiltInStyles(L);
    EXPECT_EQ(L.At(0)->BuiltInId, 1);
    EXPECT_EQ(L.At(0)->Name, "Heading 1");
    EXPECT_EQ(GetParFormatField(L.At(0)->ParFormat, paOutlineLevel), 0);
    EXPECT_EQ(L.At(1)->BuiltInId, -1);
    EXPECT_EQ(L.At(2)->DisplayName, "My Style");
    EXPECT_EQ(TranslateFrenchStyleName("titre 1"), "Heading 1");
    // The byte EA is an e with a circumflex in the Western code page. The escape ends there
    // because "t" is not a hexadecimal digit.
    EXPECT_EQ(TranslateFrenchStyleName("En-t\xEAte"), "Header");
    EXPECT_EQ(BuiltInStyleFrenchNames[77], std::string("Retrait corps et 1re ligne"));
}

// Names and hot keys need not be unique in a list. With "Body" at 0 and "body" at 1 the lookup,
// which ignores case, gives 1, and so does the hot key that both styles share. A name that is not
// found gives -1.
TEST(Styles, LookupsReturnTheHighestIndex) {
    TStyleList L(nullptr);
    L.Add("Body");
    L.Add("body");
    L.At(0)->HotKey = 77;
    L.At(1)->HotKey = 77;
    EXPECT_EQ(L.IndexOfName("BODY"), 1);
    EXPECT_EQ(L.IndexOfDisplayName("Body"), 1);
    EXPECT_EQ(L.IndexOfHotKey(77), 1);
    EXPECT_TRUE(L.HotKeyInUse(77));
    EXPECT_FALSE(L.HotKeyInUse(0));
    EXPECT_EQ(L.IndexOfName("none"), -1);
}

TEST(Styles, EffectiveFormatsResolveIndentsAlongTheChain) {
    TStyleList L(nullptr);
    TStyle* Normal = L.Add("Normal");
    Normal->CharFormat[csSize] = 22;
    SetParFormatField(Normal->ParFormat, paFirstIndent, -360);
    SetParFormatField(Normal->ParFormat, paLeftIndent, 360);
    TStyle* Child = L.Add("Child");
    Child->BasedOn = 0;
    SetParFormatField(Child->ParFormat, paLeftIndent, 720);
    Child->CharFormat[csBold] = 1;
    Child->CharFormat[csLanguage] = 1036;

    TCharFormat C;
    TParFormat P;
    Child->GetEffectiveFormats(&C, &P, 0);
    // A style that sets a left indent without a first-line indent gives the place of its leftmost
    // line. The child asks for 720 and inherits a first-line indent of -360, so the left indent
    // becomes 720 + 360 = 1080 and the first line starts at 720.
    EXPECT_EQ(GetParFormatField(P, paLeftIndent), 1080);
    EXPECT_EQ(GetParFormatField(P, paFirstIndent), -360);
    EXPECT_EQ(C[csSize], 22);
    EXPECT_EQ(C[csBold], 1);
    // The child sets a language, but it is left out of the result unless effKeepLanguage is given.
    EXPECT_EQ(C[csLanguage], UnsetInt32);
    // Fields that no style in the chain sets get defaults here, 9 for the outline level and 0 for
    // the list level. With effStartUnset, below, they stay unset, so a caller can tell them from
    // values that were really set.
    EXPECT_EQ(GetParFormatField(P, paOutlineLevel), 9);
    EXPECT_EQ(GetParFormatField(P, paListLevel), 0);
    // The style index is the child's own and is not inherited from Normal.
    EXPECT_EQ(GetParFormatField(P, paStyle), 1);

    Child->GetEffectiveFormats(&C, &P, effStartUnset | effKeepLanguage);
    EXPECT_EQ(C[csLanguage], 1036);
    EXPECT_EQ(C[csItalic], UnsetInt32);
    EXPECT_EQ(GetParFormatField(P, paOutlineLevel), UnsetInt32);

    // Only a first-line indent: the leftmost line stays where the base put it.
    TStyle* Hang = L.Add("Hang");
    Hang->BasedOn = 0;
    SetParFormatField(Hang->ParFormat, paFirstIndent, -720);
    Hang->GetEffectiveFormats(nullptr, &P, 0);
    EXPECT_EQ(GetParFormatField(P, paFirstIndent), -720);
    // Normal's leftmost line is at 360 - 360 = 0. With a first-line indent of -720 the left indent
    // must be 720 to keep it there.
    EXPECT_EQ(GetParFormatField(P, paLeftIndent), 720);
}

TEST(Styles, BasedOnCyclesFromFilesEnd) {
    TStyleList L(nullptr);
    for (const char* N : {"A", "B", "C"}) L.Add(N);
    // A is based on C, B on A and C on B, a ring of three. A walk that did not watch for its
    // starting point would never end.
    L.At(0)->BasedOn = 2;
    L.At(1)->BasedOn = 0;
    L.At(2)->BasedOn = 1;
    L.At(2)->CharFormat[csBold] = 1;
    std::vector<int32_t> Chain;
    L.GetBaseChain(1, Chain);
    // From B the chain is A, then C, and it stops before coming back to B. The style asked about
    // is not part of its own chain.
    EXPECT_EQ(Chain, (std::vector<int32_t>{0, 2}));
    TCharFormat C;
    L.At(1)->GetEffectiveFormats(&C, nullptr, 0);
    // The bold set on C reaches B through A, so the ring does not cut off what can be inherited.
    EXPECT_EQ(C[csBold], 1);
    std::vector<int32_t> Derived;
    L.GetDerivedStyles(0, Derived, true);
    // B is based on A directly and C through B. A is left out, although the ring makes it derive
    // from itself.
    EXPECT_EQ(Derived, (std::vector<int32_t>{1, 2}));
    L.At(0)->BasedOn = 0;   // based on itself
    Chain.clear();
    L.GetBaseChain(0, Chain);
    EXPECT_TRUE(Chain.empty());
}

TEST(Styles, DeletingMovesBasesAndNextStyles) {
    TStyleList L(nullptr);
    for (const char* N : {"S0", "S1", "S2", "S3", "S4", "S5"}) L.Add(N);
    L.At(3)->BasedOn = 1;
    L.At(5)->BasedOn = 3;
    L.At(4)->NextStyle = 3;
    L.At(2)->NextStyle = 5;
    L.At(1)->BasedOn = 4;
    // S5 was based on S3 and takes over S3's base, 1. S4 had S3 as its next style and falls back
    // to 0. References above the deleted index go down by one: S2's next style from 5 to 4, S1's
    // base from 4 to 3.
    L.DeleteStyle(3);
    ASSERT_EQ(L.Count(), 5);
    EXPECT_EQ(L.At(4)->Name, "S5");
    EXPECT_EQ(L.At(4)->BasedOn, 1);
    EXPECT_EQ(L.At(3)->NextStyle, 0);
    EXPECT_EQ(L.At(2)->NextStyle, 4);
    EXPECT_EQ(L.At(1)->BasedOn, 3);
    for (int32_t I = 0; I < L.Count(); ++I) EXPECT_EQ(GetParFormatField(L.At(I)->ParFormat, paStyle), I);

    // Deleting style 0: a next style that named it names none rather than another style.
    L.At(2)->NextStyle = 0;
    L.DeleteStyle(0);
    // The style that was at index 2 has moved down to 1.
    EXPECT_EQ(L.At(1)->NextStyle, -1);
}

TEST(Styles, ImportAddsMissingAndMapsReferences) {
    TStyleList Source(nullptr), Target(nullptr);
    Source.Add("Normal")->CharFormat[csSize] = 30;
    TStyle* Q = Source.Add("Q");
    Q->BasedOn = 0;
    Q->NextStyle = 1;
    Target.Add("Other");
    Target.Add("Normal")->CharFormat[csSize] = 20;

    TImportStylesInfo Info(&Source);
    // The requested numbers are indexes in the source list.
    Info.Requested = {1};
    ASSERT_TRUE(Target.ImportStyles(Info, false));
    ASSERT_EQ(Target.Count(), 3);
    EXPECT_EQ(Target.At(1)->CharFormat[csSize], 20);   // mode 0 keeps the existing Normal
    EXPECT_EQ(Target.At(2)->Name, "Q");
    // References are mapped by name: Normal is 0 in the source but 1 in the target, so Q's base
    // becomes 1. Q named itself as next style, 1 in the source, and does so again at its new index
    // 2.
    EXPECT_EQ(Target.At(2)->BasedOn, 1);
    EXPECT_EQ(Target.At(2)->NextStyle, 2);
    EXPECT_EQ(Info.Added, std::vector<int32_t>{2});
    EXPECT_TRUE(Info.Replaced.empty());
}

TEST(Styles, ImportReplacementsAskAndCancelChangesNothing) {
    TStyleList Source(nullptr), Target(nullptr);
    Source.Add("A")->CharFormat[csBold] = 1;
    Source.Add("B")->CharFormat[csBold] = 1;
    Source.Add("C")->CharFormat[csBold] = 1;
    for (const char* N : {"A", "B", "C"}) Target.Add(N);

    TImportStylesInfo Info(&Source);
    Info.Mode = 1;
    Info.Requested = {0, 1, 2};
    {
        // No keeps the target's A. Yes to all replaces B and settles C without asking, so three
        // styles need two questions.
        TMessageBoxScript Script({mrNo, mrYesToAll});
        ASSERT_TRUE(Target.ImportStyles(Info, true));
        ASSERT_EQ(Script.Questions.size(), 2u);
        EXPECT_EQ(Script.Questions[0].Text, "Replace style \"A\" in destination style list with corresponding "
                                            "style from source style list?");
    }
    EXPECT_EQ(Target.At(0)->CharFormat[csBold], UnsetInt32);
    EXPECT_EQ(Target.At(1)->CharFormat[csBold], 1);
    EXPECT_EQ(Target.At(2)->CharFormat[csBold], 1);
    EXPECT_EQ(Info.Replaced, (std::vector<int32_t>{1, 2}));

    TStyleList Fresh(nullptr);
    for (const char* N : {"A", "B"}) Fresh.Add(N);
    TImportStylesInfo Again(&Source);
    Again.Mode = 1;
    Again.Requested = {0, 1, 2};
    // A is agreed to, then the question about B is cancelled. The import returns false, A's agreed
    // replacement is not carried out and the missing C is not added.
    TMessageBoxScript Cancel({mrYes, mrCancel});
    EXPECT_FALSE(Fresh.ImportStyles(Again, true));
    EXPECT_EQ(Fresh.Count(), 2);
    EXPECT_EQ(Fresh.At(0)->CharFormat[csBold], UnsetInt32);
}

TEST(Styles, NewDocumentGetsNormalAndDescriptionsNameTheBase) {
    TDoc Doc(true);
    Doc.InitNew();
    ASSERT_GE(Doc.Styles->Count(), 1);
    EXPECT_EQ(Doc.Styles->At(0)->Name, "Normal");

    TStyleList L(nullptr);
    L.Add("Normal");
    TStyle* Child = L.Add("Child");
    Child->BasedOn = 0;
    AnsiString Text;
    Child->DescriptionText(true, Text);
    // With nothing set on the child the description is the base's name alone. Its own properties
    // follow after " + ", and passing false leaves the base out.
    EXPECT_EQ(Text, "Normal");
    Child->CharFormat[csBold] = 1;
    Child->DescriptionText(true, Text);
    EXPECT_EQ(Text, "Normal + bold");
    Child->DescriptionText(false, Text);
    EXPECT_EQ(Text, "bold");
}

} // namespace
} // namespace qv

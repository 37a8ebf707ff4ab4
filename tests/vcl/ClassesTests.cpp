#include "Classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{

// Writes its name to a shared log when it is destroyed.
class Probe : public vcl::TComponent
{
public:
    Probe(vcl::TComponent* owner, std::vector<std::wstring>& log, vcl::TText name)
        : TComponent(owner), FLog(log)
    {
        SetName(std::move(name));
    }
    ~Probe() override { FLog.emplace_back(Name()); }

private:
    std::vector<std::wstring>& FLog;
};

// Holds a reference to a component it does not own, as a host holds its browser.
class Holder : public vcl::TComponent
{
public:
    using TComponent::TComponent;
    vcl::TComponent* Held = nullptr;
    void Hold(vcl::TComponent* c)
    {
        Held = c;
        FreeNotification(c);
    }

protected:
    void Notification(vcl::TComponent* c, vcl::TOperation op) override
    {
        if (op == vcl::opRemove && c == Held)
            Held = nullptr;
    }
};

// Each component's own destructor runs before the components it owns go.
TEST(Components, OwnerFreesWhatItOwnsNewestFirst)
{
    std::vector<std::wstring> log;
    {
        vcl::TComponent owner(nullptr);
        vcl::Create<Probe>(owner, log, vcl::TText(L"first"));
        Probe* second = vcl::Create<Probe>(owner, log, vcl::TText(L"second"));
        vcl::Create<Probe>(*second, log, vcl::TText(L"grandchild"));
        vcl::Create<Probe>(owner, log, vcl::TText(L"third"));
        EXPECT_EQ(owner.ComponentCount(), 3);
        EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(log, (std::vector<std::wstring>{L"third", L"second", L"grandchild", L"first"}));
}

TEST(Components, FreeComponentFreesOnlyWhatIsOwned)
{
    std::vector<std::wstring> log;
    vcl::TComponent owner(nullptr), stranger(nullptr);
    Probe* mine = vcl::Create<Probe>(owner, log, vcl::TText(L"mine"));
    Probe* theirs = vcl::Create<Probe>(stranger, log, vcl::TText(L"theirs"));
    owner.FreeComponent(theirs);
    EXPECT_TRUE(log.empty());
    owner.FreeComponent(mine);
    EXPECT_EQ(log, std::vector<std::wstring>{L"mine"});
    EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST(Components, FreeNotificationClearsAReferenceWhicheverGoesFirst)
{
    std::vector<std::wstring> log;
    vcl::TComponent owner(nullptr);
    Holder* holder = vcl::Create<Holder>(owner);
    Probe* held = vcl::Create<Probe>(owner, log, vcl::TText(L"held"));
    holder->Hold(held);
    owner.FreeComponent(held);
    EXPECT_EQ(holder->Held, nullptr);

    // The other way round: the holder goes first and the held one must not
    // call back into it when it goes later.
    Holder* early = vcl::Create<Holder>(owner);
    Probe* later = vcl::Create<Probe>(owner, log, vcl::TText(L"later"));
    early->Hold(later);
    owner.FreeComponent(early);
    owner.FreeComponent(later);
    EXPECT_EQ(log, (std::vector<std::wstring>{L"held", L"later"}));
}

// Components of one owner hear of each other's end from it; a component of
// another owner is heard of through FreeNotification, whichever owner goes first.
TEST(Components, AReferenceIsClearedWhetherItsComponentHasTheSameOwnerOrAnother)
{
    std::vector<std::wstring> log;
    vcl::TComponent owner(nullptr);
    Holder* holder = vcl::Create<Holder>(owner);
    Probe* sibling = vcl::Create<Probe>(owner, log, vcl::TText(L"sibling"));
    holder->Held = sibling; // no FreeNotification asked for
    owner.FreeComponent(sibling);
    EXPECT_EQ(holder->Held, nullptr) << "a component did not hear of its sibling's end";

    for (const bool heldOwnerGoesFirst : {true, false})
    {
        SCOPED_TRACE(heldOwnerGoesFirst ? "the held one's owner goes first"
                                        : "the holder's owner goes first");
        auto holderOwner = std::make_unique<vcl::TComponent>(nullptr);
        auto heldOwner = std::make_unique<vcl::TComponent>(nullptr);
        Holder* far = vcl::Create<Holder>(*holderOwner);
        far->Hold(vcl::Create<Probe>(*heldOwner, log, vcl::TText(L"elsewhere")));
        if (heldOwnerGoesFirst)
        {
            heldOwner.reset();
            EXPECT_EQ(far->Held, nullptr);
        }
        holderOwner.reset();
        heldOwner.reset();
    }
    EXPECT_EQ(log, (std::vector<std::wstring>{L"sibling", L"elsewhere", L"elsewhere"}));
}

// Logs what it hears and when it goes; told that `Trigger` goes, it frees
// `Victim` (itself, possibly) through the victim's owner.
class Listener : public vcl::TComponent
{
public:
    Listener(vcl::TComponent* owner, std::vector<std::wstring>& log, vcl::TText name)
        : TComponent(owner), FLog(log)
    {
        SetName(std::move(name));
    }
    ~Listener() override { FLog.push_back(std::wstring(Name()) + L" freed"); }
    void FreeWhenTold(vcl::TComponent* trigger, vcl::TComponent* victim)
    {
        FTrigger = trigger;
        FVictim = victim;
    }
    void Hold(vcl::TComponent* c) { FreeNotification(c); }

protected:
    void Notification(vcl::TComponent* c, vcl::TOperation) override
    {
        FLog.push_back(std::wstring(Name()) + L" heard " + std::wstring(c->Name()));
        if (c != FTrigger || !FVictim)
            return;
        vcl::TComponent* victim = FVictim;
        FVictim = nullptr;
        victim->Owner()->FreeComponent(victim); // may be `this`: nothing after it
    }

private:
    std::vector<std::wstring>& FLog;
    vcl::TComponent* FTrigger = nullptr;
    vcl::TComponent* FVictim = nullptr;
};

std::vector<std::wstring> Heard(const std::vector<std::wstring>& log, const std::wstring& who)
{
    std::vector<std::wstring> lines;
    for (const std::wstring& line : log)
        if (line.rfind(who + L" ", 0) == 0)
            lines.push_back(line);
    return lines;
}

std::vector<std::wstring> Sorted(std::vector<std::wstring> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The siblings of a component being freed are told one after another; one of
// them frees another sibling (or itself) when told. Nobody is told anything
// after it is freed, and every other sibling hears of both ends once.
struct SiblingFreedCase
{
    const char* Name;
    int Freer, Victim; // of the siblings A, B, C, in the order they were made
};

void PrintTo(const SiblingFreedCase& c, std::ostream* os)
{
    *os << c.Name;
}

class SiblingFreedFromNotification : public testing::TestWithParam<SiblingFreedCase>
{
};

TEST_P(SiblingFreedFromNotification, IsNeitherToldAfterItGoesNorMakesAnotherMissTheNews)
{
    static constexpr const wchar_t* names[] = {L"A", L"B", L"C"};
    std::vector<std::wstring> log;
    vcl::TComponent owner(nullptr);
    Listener* going = vcl::Create<Listener>(owner, log, vcl::TText(L"X"));
    Listener* siblings[] = {vcl::Create<Listener>(owner, log, vcl::TText(L"A")),
                            vcl::Create<Listener>(owner, log, vcl::TText(L"B")),
                            vcl::Create<Listener>(owner, log, vcl::TText(L"C"))};
    siblings[GetParam().Freer]->FreeWhenTold(going, siblings[GetParam().Victim]);

    owner.FreeComponent(going);

    const std::wstring victim = names[GetParam().Victim];
    EXPECT_EQ(Heard(log, victim).back(), victim + L" freed") << testing::PrintToString(log);
    EXPECT_EQ(owner.ComponentCount(), 2);
    for (const wchar_t* survivor : names)
    {
        if (survivor == victim)
            continue;
        const std::wstring name = survivor;
        // Told of X after the freer, a sibling hears of the victim first.
        EXPECT_EQ(Sorted(Heard(log, name)), Sorted({name + L" heard X", name + L" heard " + victim}))
            << testing::PrintToString(log);
    }
}

INSTANTIATE_TEST_SUITE_P(Owned, SiblingFreedFromNotification,
                         testing::Values(SiblingFreedCase{"AnEarlierOneFreesALaterOne", 0, 2},
                                         SiblingFreedCase{"OneFreesTheNextOne", 0, 1},
                                         SiblingFreedCase{"ALaterOneFreesAnEarlierOne", 2, 0},
                                         SiblingFreedCase{"OneFreesItself", 1, 1}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Components of other owners that asked to hear of one component's end: one
// of them frees another of them when told.
TEST(Components, AListenerFreedByAnotherListenersNotificationIsNotToldAfterItGoes)
{
    std::vector<std::wstring> log;
    vcl::TComponent owners[3] = {vcl::TComponent(nullptr), vcl::TComponent(nullptr),
                                 vcl::TComponent(nullptr)};
    Listener* held = vcl::Create<Listener>(owners[0], log, vcl::TText(L"held"));
    Listener* first = vcl::Create<Listener>(owners[1], log, vcl::TText(L"first"));
    Listener* second = vcl::Create<Listener>(owners[2], log, vcl::TText(L"second"));
    first->Hold(held);
    second->Hold(held);
    first->FreeWhenTold(held, second);

    owners[0].FreeComponent(held);

    EXPECT_EQ(Heard(log, L"second"), std::vector<std::wstring>{L"second freed"})
        << testing::PrintToString(log);
    EXPECT_EQ(Heard(log, L"first"), std::vector<std::wstring>{L"first heard held"});
    EXPECT_EQ(owners[2].ComponentCount(), 0);
}

// An owner's components are listed in the order they were made, whichever
// of them was freed, and one made after that comes last.
class ComponentFreed : public testing::TestWithParam<int>
{
};

TEST_P(ComponentFreed, LeavesTheOthersInTheOrderTheyWereMade)
{
    static constexpr const wchar_t* names[] = {L"A", L"B", L"C"};
    std::vector<std::wstring> log;
    vcl::TComponent owner(nullptr);
    std::vector<vcl::TComponent*> made = {vcl::Create<Probe>(owner, log, vcl::TText(L"A")),
                                          vcl::Create<Probe>(owner, log, vcl::TText(L"B")),
                                          vcl::Create<Probe>(owner, log, vcl::TText(L"C"))};
    vcl::TComponent* freed = made[static_cast<size_t>(GetParam())];
    made.erase(made.begin() + GetParam());

    owner.FreeComponent(freed);
    made.push_back(vcl::Create<Probe>(owner, log, vcl::TText(L"D")));

    EXPECT_EQ(log, std::vector<std::wstring>{names[GetParam()]});
    std::vector<vcl::TComponent*> listed;
    for (int i = 0; i < owner.ComponentCount(); ++i)
        listed.push_back(owner.Components(i));
    EXPECT_EQ(listed, made);
    EXPECT_EQ(owner.Components(-1), nullptr);
    EXPECT_EQ(owner.Components(owner.ComponentCount()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Owned, ComponentFreed, testing::Values(0, 1, 2),
                         [](const auto& info) { return std::string("Component") + "ABC"[info.param]; });

// A text is the program's own text, or a copy that outlives whatever it was
// made from; moving one over the other leaves only the new, and copying one
// made at run time copies its characters.
TEST(Components, PropertyTextKeepsStaticTextAndCopiesTextMadeAtRunTime)
{
    static constexpr wchar_t designed[] = L"https://example.com/designed";
    vcl::TText text(designed);
    EXPECT_EQ(text.c_str(), designed) << "the program's own text was copied";

    {
        std::wstring made = L"https://example.com/made-at-run-time";
        text = vcl::TText(made);
        made.assign(made.size(), L'x');
    }
    EXPECT_EQ(text.View(), L"https://example.com/made-at-run-time");

    {
        // A buffer filled while the program runs is made text, not the
        // program's own: copied up to its null.
        wchar_t buffer[16] = L"from a buffer";
        text = vcl::TText(buffer);
        buffer[0] = L'X';
        EXPECT_EQ(text.View(), L"from a buffer");
    }

    // Moved, a copy hands over its characters and leaves the one it left empty.
    vcl::TText copied(std::wstring(L"moved along"));
    const wchar_t* characters = copied.c_str();
    vcl::TText moved(std::move(copied));
    EXPECT_EQ(moved.c_str(), characters);
    EXPECT_TRUE(copied.empty()); // NOLINT(bugprone-use-after-move): a moved-from text is empty
    copied = std::move(moved);
    EXPECT_EQ(copied.c_str(), characters);
    EXPECT_STREQ(moved.c_str(), L""); // NOLINT(bugprone-use-after-move)

    // Copied, the program's own text is still held by pointer, and a text
    // made at run time gets characters of its own that outlive the original.
    {
        const vcl::TText designedCopy(vcl::TText{designed});
        EXPECT_EQ(designedCopy.c_str(), designed);
        vcl::TText original(std::wstring(L"made, then copied"));
        vcl::TText copy(original);
        EXPECT_NE(copy.c_str(), original.c_str());
        original = vcl::TText(std::wstring(L"changed"));
        EXPECT_EQ(copy.View(), L"made, then copied");
        copy = original;
        EXPECT_NE(copy.c_str(), original.c_str());
        EXPECT_EQ(copy.View(), L"changed");
    }

    text = vcl::TText(L"short");
    EXPECT_EQ(text.View(), L"short");
    text = vcl::TText(std::wstring());
    EXPECT_TRUE(text.empty());
    EXPECT_STREQ(text.c_str(), L"");
}

} // namespace

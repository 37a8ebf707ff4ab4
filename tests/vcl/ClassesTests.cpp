#include "Classes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// Writes its name to a shared log when it is destroyed.
class Probe : public vcl::TComponent
{
public:
    Probe(vcl::TComponent* owner, std::vector<std::wstring>& log, vcl::TStaticName name)
        : TComponent(owner), FLog(log)
    {
        SetName(name);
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
        vcl::Create<Probe>(owner, log, vcl::TStaticName(L"first"));
        Probe* second = vcl::Create<Probe>(owner, log, vcl::TStaticName(L"second"));
        vcl::Create<Probe>(*second, log, vcl::TStaticName(L"grandchild"));
        vcl::Create<Probe>(owner, log, vcl::TStaticName(L"third"));
        EXPECT_EQ(owner.ComponentCount(), 3);
        EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(log, (std::vector<std::wstring>{L"third", L"second", L"grandchild", L"first"}));
}

TEST(Components, FreeComponentFreesOnlyWhatIsOwned)
{
    std::vector<std::wstring> log;
    vcl::TComponent owner(nullptr), stranger(nullptr);
    Probe* mine = vcl::Create<Probe>(owner, log, vcl::TStaticName(L"mine"));
    Probe* theirs = vcl::Create<Probe>(stranger, log, vcl::TStaticName(L"theirs"));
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
    Probe* held = vcl::Create<Probe>(owner, log, vcl::TStaticName(L"held"));
    holder->Hold(held);
    owner.FreeComponent(held);
    EXPECT_EQ(holder->Held, nullptr);

    // The other way round: the holder goes first and the held one must not
    // call back into it when it goes later.
    Holder* early = vcl::Create<Holder>(owner);
    Probe* later = vcl::Create<Probe>(owner, log, vcl::TStaticName(L"later"));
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
    Probe* sibling = vcl::Create<Probe>(owner, log, vcl::TStaticName(L"sibling"));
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
        far->Hold(vcl::Create<Probe>(*heldOwner, log, vcl::TStaticName(L"elsewhere")));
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

// A property's text is the program's own text, or a copy that outlives
// whatever it was made from; moving one over the other leaves only the new.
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

    text = vcl::TText(L"short");
    EXPECT_EQ(text.View(), L"short");
    text = vcl::TText(std::wstring());
    EXPECT_TRUE(text.empty());
    EXPECT_STREQ(text.c_str(), L"");
}

} // namespace

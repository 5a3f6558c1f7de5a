// The canvas panel's reading of the queries of its "zapri" commands, and
// the parts of the panel that need no page.
#include "landing/ZapriCanvasController.h"
#include "landing/ZapriCanvasWebView.h"
#include "platform/net/URL.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace zapri;

namespace {

using Parameters = std::map<std::string, std::string>;

struct QueryCase {
    const char* name;
    std::string query;
    Parameters parameters;
};

class CanvasQueryTest : public ::testing::TestWithParam<QueryCase> { };

TEST_P(CanvasQueryTest, Parses)
{
    EXPECT_EQ(ZapriCanvasWebView::dictionaryWithQueryString(GetParam().query), GetParam().parameters) << GetParam().query;
}

INSTANTIATE_TEST_SUITE_P(Queries, CanvasQueryTest,
    ::testing::Values(QueryCase { "Empty", "", {} }, QueryCase { "OnePair", "url=http%3A%2F%2Fexample.com%2Fa%3Fb%3D1", { { "url", "http://example.com/a?b=1" } } },
        QueryCase { "LaterKeyReplacesEarlier", "a=1&b=2&a=3", { { "a", "3" }, { "b", "2" } } },
        QueryCase { "PiecesWithoutKeyOrEqualsAndEmptyPiecesAreSkipped", "=x&flag&&k=", { { "k", "" } } },
        QueryCase { "FurtherEqualsBelongToTheValue", "u=x=y&v=x%3Dy", { { "u", "x=y" }, { "v", "x=y" } } },
        QueryCase { "EscapedKey", "a%20b=c+d", { { "a b", "c+d" } } },
        QueryCase { "OnlyAmpersands", "&&&", {} },
        QueryCase { "InvalidEscapeSkipsItsPiece", "a=%zz&b=%4&c=1%&d=%2&e=%41", { { "e", "A" } } },
        QueryCase { "EscapeBeyondASCIISkipsItsPiece", "a=caf%C3%A9&b=ok&%FF=x", { { "b", "ok" } } },
        QueryCase { "RawByteBeyondASCIISkipsItsPiece", "a=caf\xc3\xa9&b=ok", { { "b", "ok" } } },
        QueryCase { "EscapedNulIsASCII", "a=%00", { { "a", std::string(1, '\0') } } }),
    [](const ::testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.name); });

TEST(CanvasWebView, CanvasLinkGetsItsSuffixAfterAnyFragment)
{
    auto canvas = ZapriCanvasWebView::create({ 0, 0, 320, 295 });
    canvas->setCanvasUrl(*platform::URL::create("http://127.0.0.1:8080/canvas/Bakery.html"));
    ASSERT_TRUE(canvas->canvasUrl());
    EXPECT_EQ(canvas->canvasUrl()->string(), "http://127.0.0.1:8080/canvas/Bakery.html#sdk");
    canvas->setCanvasUrl(*platform::URL::create("http://127.0.0.1:8080/canvas/Bakery.html#menu"));
    ASSERT_TRUE(canvas->canvasUrl());
    EXPECT_EQ(canvas->canvasUrl()->string(), "http://127.0.0.1:8080/canvas/Bakery.html#menu#sdk");
    EXPECT_TRUE(canvas->initialLoad());
}

TEST(CanvasController, TurnsToPortraitOnly)
{
    auto controller = ZapriCanvasController::create();
    EXPECT_TRUE(controller->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
    EXPECT_FALSE(controller->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::PortraitUpsideDown));
    EXPECT_FALSE(controller->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
    EXPECT_FALSE(controller->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeRight));
}

} // namespace

// The web process extension and the shell must agree on which addresses are the app's: the extension
// stops main-frame requests and drops posts by its answer, the shell's navigation policy by the core's.
#include "AppOrigins.hpp"
#include "engine/BridgeChannel.hpp"
#include "extension/TrustedOrigins.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::gtk {
namespace {

struct Case {
    const char* uri;
    bool app;
};

// Addresses as pages write them and as the engine may hand them over.
const Case kCases[] = {
    {"https://app.example/farm", true},
    {"HTTPS://APP.EXAMPLE/Farm", true},
    {"https://app.example:443/x", true},
    {"https://app.example:8443/x", false},
    {"http://app.example/x", false},
    {"https://app.example./x", false},
    {"https://app.exam%70le/x", true},
    {"https://user:secret@app.example/x", true},
    {"https://app.example@evil.example/", false},
    {"https://app.example.evil.example/", false},
    {"https://evil.example/?next=https://app.example/", false},
    {"https://app.example/search?filter[a]=1|2&q=100%", true},
    {"https://app.example/%zz/[x]|y", true},
    {"https://app.example:99999/", false},
    // The engine hands hosts over in their ASCII form; a page may write them raw, read the same way.
    {"https://xn--bcher-kva.example/", true},
    {"https://XN--BCHER-KVA.example/", true},
    {"https://b%C3%BCcher.example/", true},
    {"https://B%C3%9CCHER.example/", true},
    {"https://bücher.example/", true},
    {"https://b\xff"
     "cher.example/",
     false},
    {"https://bucher.example/", false},
    {"http://127.0.0.1:8080/", true},
    {"http://2130706433:8080/", true},
    {"http://127.0.0.1/", false},
    {"https://[::1]:8443/", true},
    {"https://[0:0:0:0:0:0:0:1]:8443/", true},
    {"https://[::2]:8443/", false},
    {"javascript:alert(1)", false},
    {"about:blank", false},
    {"not a url", false},
    {"", false},
    {"//app.example/x", false},
};

TEST(OriginAgreement, ExtensionAndCoreReadEveryAddressAlike) {
    const core::AppOrigins app(
        {"https://app.example", "http://127.0.0.1:8080", "https://[::1]:8443", "https://xn--bcher-kva.example"});
    // Handed over exactly as the UI process starts the extension.
    GVariant* startup = g_variant_ref_sink(bridgeExtensionStartupData("cvDesktop", app.origins()));
    const auto extension = extension::TrustedOrigins::fromStartupData(startup);
    g_variant_unref(startup);
    ASSERT_TRUE(extension);
    EXPECT_TRUE(extension->restricts());

    for (const Case& c : kCases) {
        const auto url = core::Url::parse(c.uri);
        const bool core = url && app.contains(*url);
        EXPECT_EQ(extension->trusts(c.uri), core) << c.uri;
        EXPECT_EQ(core, c.app) << c.uri;
    }
    EXPECT_FALSE(extension->trusts(nullptr));
}

TEST(OriginAgreement, AListTheCoreCannotReadStillRestricts) {
    GVariant* junk = g_variant_ref_sink(bridgeExtensionStartupData("cvDesktop", {"not an origin", "mailto:x"}));
    const auto unreadable = extension::TrustedOrigins::fromStartupData(junk);
    g_variant_unref(junk);
    ASSERT_TRUE(unreadable);
    EXPECT_TRUE(unreadable->restricts());
    EXPECT_FALSE(unreadable->trusts("https://app.example/"));

    GVariant* none = g_variant_ref_sink(bridgeExtensionStartupData("cvDesktop", {}));
    const auto empty = extension::TrustedOrigins::fromStartupData(none);
    g_variant_unref(none);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->restricts());
    EXPECT_FALSE(empty->trusts("https://app.example/"));
}

} // namespace
} // namespace corvane::gtk

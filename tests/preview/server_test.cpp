// The preview server answered through a real HTTP client: the token on every
// path, only embedded files behind it, size limits, the same value checks as
// render, Grain Size greyed by the module, concurrent requests, save and reopen.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/cli/cli_run.h"
#include "tests/preview/running_preview.h"

namespace vozezuva::cli::test {
namespace {

using nlohmann::json;

// Writes the plate into the folder and returns options for showing that one still over frames 0 to
// 5. The folder must outlive the preview built from them, because both the plate and the save path
// lie in it. Call it again for each preview, as the options are moved into the session.
preview::SessionOptions smallStill(const ScratchFolder &folder) {
    writeTestImage(folder.file("plate.png"), testImage(40, 24));
    preview::SessionOptions options = sessionOptions(folder.file("look.json"));
    options.render.input = folder.file("plate.png");
    options.render.frames = "0-5";
    return options;
}

// Finds a parameter by its id, not by its place in the list. The look must hold a "params" list,
// since a const lookup of a missing key is undefined in nlohmann::json. An unknown id records a
// failure without ending the test and yields null.
json paramIn(const json &look, int id) {
    for (const json &param : look["params"]) {
        if (param["id"] == id) return param;
    }
    ADD_FAILURE() << "no parameter " << id << " in " << look.dump();
    return {};
}

TEST(PreviewServer, AnswersOnlyBelowItsToken) {
    ScratchFolder folder;
    RunningPreview preview(smallStill(folder));
    const std::string page = preview.server.pagePath();
    // The page path is the token between two slashes, 66 characters in all, so dropping the first
    // and the last leaves the 64 digits.
    const std::string token = page.substr(1, page.size() - 2);
    struct Case {
        std::string path;
        int status;
    };
    const std::vector<Case> cases = {
        {page, 200},
        {page + "index.html", 200},
        {page + "style.css", 200},
        {page + "js/main.js", 200},
        {page + "api/session", 200},
        {"/" + token, 302},                     // to the page with its slash
        {"/", 404},
        {"/index.html", 404},
        {"/api/session", 404},
        {"/" + token.substr(0, 63) + "/", 404},  // one digit short
        {"/" + token + "0/", 404},               // one digit long
        {"/" + std::string(64, '0') + "/api/session", 404},
        {page + "nothing.js", 404},
        {page + "..%2F..%2Fetc%2Fpasswd", 404},
        {page + "js/../index.html", 404},  // names are matched whole, never resolved
        {page + "CMakeLists.txt", 404},
    };
    // Asks through the raw client, because preview.get would put the token in front of the paths
    // that are meant to lack it.
    for (const Case &c : cases) {
        const httplib::Result result = preview.client->Get(c.path.c_str());
        ASSERT_TRUE(result) << c.path;
        EXPECT_EQ(result->status, c.status) << c.path;
    }
    // POST routes are as closed as the others.
    const httplib::Result save = preview.client->Post("/api/save", "", "application/json");
    ASSERT_TRUE(save);
    EXPECT_EQ(save->status, 404);
    // The save path lies in this folder, so a save that had gone through in spite of the 404 would
    // show up as look.json beside the plate.
    EXPECT_TRUE(folder.names() == std::vector<std::string>{"plate.png"});
}

TEST(PreviewServer, PageComesWithHeadersThatKeepItLocal) {
    ScratchFolder folder;
    RunningPreview preview(smallStill(folder));
    // An empty relative path asks for the page itself.
    const httplib::Result result = preview.get("");
    ASSERT_TRUE(result);
    EXPECT_NE(result->body.find("<canvas"), std::string::npos);
    EXPECT_EQ(result->get_header_value("Content-Type"), "text/html; charset=utf-8");
    // With default-src 'none' the browser loads nothing that another directive does not allow, and
    // script-src 'self' admits scripts from this server only.
    const std::string policy = result->get_header_value("Content-Security-Policy");
    EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << policy;
    EXPECT_NE(policy.find("script-src 'self'"), std::string::npos) << policy;
    // The token is part of the page's address, so a referrer sent along with a link would carry it
    // to another site.
    EXPECT_EQ(result->get_header_value("Referrer-Policy"), "no-referrer");
    EXPECT_EQ(result->get_header_value("Cache-Control"), "no-store");
}

TEST(PreviewServer, RefusesBodiesOverTheLimit) {
    ScratchFolder folder;
    RunningPreview preview(smallStill(folder));
    // One byte over the limit. A body of spaces is not valid JSON either, which alone would be
    // answered with 400, so the 413 shows that the size is what decided.
    const std::string big(preview::kMaxRequestBody + 1, ' ');
    const httplib::Result result = preview.post("api/edit?frame=0", big);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 413);
}

TEST(PreviewServer, ChecksEditsAsRenderChecksOptions) {
    ScratchFolder folder;
    RunningPreview preview(smallStill(folder));
    struct Case {
        const char *edit;
        const char *error;  // part of the message
    };
    // Each edit breaks one rule: a value out of range, a repeated or fractional key frame, an
    // empty key list, a wrong type, a missing member, an unknown id or broken JSON. Ids run from 1
    // to 6, so 0 and 7 are the nearest ones outside. Where the message begins with an option such
    // as --hue, the text is the one a user of render would know.
    const Case cases[] = {
        {R"({"id": 2, "value": 1200})", "--hue 1200: 1200 is outside the valid range; allowed 0 to 1000 (percent)"},
        {R"({"id": 3, "value": -1})", "allowed 0 to 1000 (percent)"},
        {R"({"id": 5, "value": 10.5})", "--grain-size 10.5: 10.5 is outside the valid range; allowed 0 to 10"},
        {R"({"id": 6, "keys": [{"frame": 0, "value": 24}, {"frame": 10, "value": 201}]})",
         "the value at frame 10 (201) is outside the valid range; allowed 0 to 200"},
        {R"({"id": 6, "keys": [{"frame": 4, "value": 1}, {"frame": 4, "value": 2}]})",
         "frame 4 has two keyframes"},
        {R"({"id": 6, "keys": [{"frame": 1.5, "value": 1}]})", "\"frame\": an integer"},
        {R"({"id": 6, "keys": []})", "a list of 1 to"},
        {R"({"id": 2, "value": "12"})", "the value must be a number"},
        {R"({"id": 2})", "neither \"value\" nor \"keys\""},
        {R"({"id": 1, "value": 9})", "--noise 9: unknown noise type; allowed uniform, squared, grain, or a number from 1 to 7"},
        {R"({"id": 1, "value": 2.5})", "one choice as an integer"},
        {R"({"id": 0, "value": 1})", "parameter 0: no such control"},
        {R"({"id": 7, "value": 1})", "parameter 7: no such control"},
        {R"({"value": 1})", "\"id\""},
        {R"([1, 2])", "a JSON object"},
        {R"({"id": 2, "value": )", "not valid JSON"},
    };
    const json before = preview.getJson("api/look?frame=0");
    for (const Case &c : cases) {
        const httplib::Result result = preview.post("api/edit?frame=0", c.edit);
        ASSERT_TRUE(result) << c.edit;
        EXPECT_EQ(result->status, 400) << c.edit;
        const json answer = json::parse(result->body, nullptr, false);
        EXPECT_NE(answer.value("error", std::string()).find(c.error), std::string::npos)
            << c.edit << "\n" << result->body;
    }
    // The look is compared as a whole with the one read before the loop, so an edit that was
    // refused but partly applied, such as the first of two keys, would be noticed here.
    EXPECT_EQ(preview.getJson("api/look?frame=0"), before);  // nothing was set
}

TEST(PreviewServer, ChecksFrameRequests) {
    ScratchFolder folder;
    RunningPreview preview(smallStill(folder));
    struct Case {
        const char *path;
        int status;
    };
    // The scale is a divisor: 1, 2 and 4 are accepted in these tests, while 0, 3 and 8 are refused
    // here. A missing frame number is an error and does not fall back to frame 0.
    const Case cases[] = {
        {"api/frame?frame=5", 200},
        {"api/frame?frame=6", 400},  // the preview's range is 0-5
        {"api/frame?frame=-1", 400},
        {"api/frame?frame=x", 400},
        {"api/frame", 400},
        {"api/frame?frame=0&scale=3", 400},
        {"api/frame?frame=0&scale=8", 400},
        {"api/plate?frame=0&scale=4", 200},
        {"api/plate?frame=0&scale=0", 400},
    };
    for (const Case &c : cases) {
        const httplib::Result result = preview.get(c.path);
        ASSERT_TRUE(result) << c.path;
        EXPECT_EQ(result->status, c.status) << c.path << ": " << result->body.substr(0, 200);
    }
    // At scale 4 the 40 x 24 plate becomes 10 x 6, and the size headers give the reduced size; at
    // four bytes a pixel the body is 240 bytes.
    const httplib::Result quarter = preview.get("api/plate?frame=0&scale=4");
    EXPECT_EQ(quarter->get_header_value("X-Frame-Width"), "10");
    EXPECT_EQ(quarter->get_header_value("X-Frame-Height"), "6");
    EXPECT_EQ(quarter->body.size(), 10U * 6U * 4U);
}

TEST(PreviewServer, DescribesTheControlsTheModuleDeclared) {
    ScratchFolder folder;
    // Both variants must declare the same controls. Each round builds fresh options and ends its
    // preview before the next one starts, so the shared folder is used by one session at a time.
    for (const char *variant : {"float", "fixed"}) {
        preview::SessionOptions options = smallStill(folder);
        options.render.variant = variant;
        RunningPreview preview(std::move(options));
        const json session = preview.getJson("api/session");
        EXPECT_EQ(session["variant"], variant);
        EXPECT_EQ(session["width"], 40);
        EXPECT_EQ(session["frames"], json({0, 1, 2, 3, 4, 5}));
        // The list counts from 0 while ids count from 1, so controls[1] is the parameter that
        // edits call id 2 and controls[4] is id 5.
        const json &controls = session["controls"];
        ASSERT_EQ(controls.size(), 6U) << controls.dump();
        EXPECT_EQ(controls[0]["name"], "Noise");
        EXPECT_EQ(controls[0]["choices"], json({"Uniform", "Squared", "Grain"}));
        const json &hue = controls[1];
        EXPECT_EQ(hue["name"], "Hue");
        EXPECT_EQ(hue["unit"], "percent");
        // The valid range is wider than the slider: 500 percent may be set by an edit although the
        // slider ends at 100, while 1200 is refused.
        EXPECT_EQ(hue["validMax"], 1000.0);
        EXPECT_EQ(hue["sliderMax"], 100.0);
        EXPECT_EQ(hue["precision"], 1);
        EXPECT_EQ(controls[4]["name"], "Grain Size");
        EXPECT_EQ(controls[4]["sliderMax"], 4.0);
        EXPECT_EQ(controls[4]["precision"], 2);
        EXPECT_EQ(controls[5]["name"], "Noise Animation Speed");
        EXPECT_EQ(controls[5]["default"], 24.0);
    }
}

TEST(PreviewServer, GrainSizeIsGreyedByTheModuleForTheNoiseType) {
    ScratchFolder folder;
    RunningPreview preview(smallStill(folder));
    // The noise type a fresh session starts with does not use the control, so it is greyed before
    // any edit.
    EXPECT_FALSE(paramIn(preview.getJson("api/session")["look"], 5)["enabled"]);
    // The order matters: type 3 comes again after 1 and 2 to show that the control is enabled anew
    // and not merely left on. Type 4 has no name among the three listed choices, yet it is
    // accepted and enables the control too.
    const std::pair<int, bool> cases[] = {{3, true}, {1, false}, {2, false}, {3, true}, {4, true}};
    for (const auto &[noise, enabled] : cases) {
        const auto [status, look] = preview.edit({{"id", 1}, {"value", noise}});
        ASSERT_EQ(status, 200) << look.dump();
        EXPECT_EQ(paramIn(look, 1)["value"], noise);
        EXPECT_EQ(paramIn(look, 5)["enabled"], enabled) << "noise " << noise;
    }
}

TEST(PreviewServer, KeyframesInterpolateAsTheHostReadsThem) {
    ScratchFolder folder;
    RunningPreview preview(smallStill(folder));
    // One edit replaces the single value by two keys, 0 at frame 0 and 50 at frame 4. Between them
    // the value runs in a straight line, so frame 1 reads 0 + 50 * 1/4 = 12.5. "current" is the
    // value at the frame named in the query, not at the frame the edit was sent with.
    const auto [status, look] =
        preview.edit({{"id", 3}, {"keys", {{{"frame", 0}, {"value", 0}}, {{"frame", 4}, {"value", 50}}}}});
    ASSERT_EQ(status, 200) << look.dump();
    EXPECT_EQ(paramIn(look, 3)["keys"].size(), 2U);
    EXPECT_EQ(paramIn(preview.getJson("api/look?frame=1"), 3)["current"], 12.5);
    EXPECT_EQ(paramIn(preview.getJson("api/look?frame=5"), 3)["current"], 50.0);  // held after the last
}

TEST(PreviewServer, ConcurrentFramesAndEditsLeaveAConsistentState) {
    ScratchFolder folder;
    RunningPreview preview(smallStill(folder));
    std::atomic<int> unexpected{0};
    std::vector<std::thread> clients;
    // Threads 0 and 3 send edits and the other four ask for frames, 30 edits against 60 frame
    // requests in all.
    for (int t = 0; t < 6; ++t) {
        clients.emplace_back([&, t] {
            // Each thread has a client of its own, so the requests overlap at the server instead
            // of taking turns on one connection.
            httplib::Client client("127.0.0.1", preview.port);
            for (int i = 0; i < 15; ++i) {
                // Ids go round 2, 3 and 4. Thread 0 sends values 0 to 14 and thread 3 sends 21 to
                // 35, all within range, so a 400 here would count as unexpected.
                const json edit = {{"id", 2 + (i % 3)}, {"value", (t * 7 + i) % 100}};
                const httplib::Result result =
                    t % 3 == 0 ? client.Post(preview.path("api/edit?frame=0").c_str(), edit.dump(),
                                             "application/json")
                               : client.Get(preview.path("api/frame?frame=" + std::to_string(i % 6)).c_str());
                // 409: superseded by a newer frame request, which is what a
                // burst of them should give.
                if (!result || (result->status != 200 && result->status != 409)) ++unexpected;
            }
        });
    }
    // All edits are over after the joins, so the look stands still for the two requests below.
    // Nothing competes with them either, which is why a 409 is no longer acceptable.
    for (std::thread &client : clients) client.join();
    EXPECT_EQ(unexpected, 0);

    // Afterwards a frame is the render of the look the server reports.
    const httplib::Result once = preview.get("api/frame?frame=2");
    const httplib::Result again = preview.get("api/frame?frame=2");
    ASSERT_TRUE(once && again);
    ASSERT_EQ(once->status, 200);
    EXPECT_EQ(once->body, again->body);
}

// The rows of a region cut from whole-frame canvas bytes.
std::string cropOf(const std::string &whole, int width, int x, int y, int w, int h) {
    std::string crop;
    // Each row starts (row * width + x) * 4 bytes into the frame. For the region at 3,5 of a frame
    // 40 wide, the first row starts at byte (5 * 40 + 3) * 4 = 812, and 17 columns take 68 bytes.
    // The region must lie within the frame, as substr cuts short or throws past the end.
    for (int row = y; row < y + h; ++row) crop += whole.substr((static_cast<std::size_t>(row) * width + x) * 4, w * 4U);
    return crop;
}

TEST(PreviewServer, SendsThePartOfTheFrameTheViewAsksFor) {
    ScratchFolder folder;
    RunningPreview preview(smallStill(folder));
    const httplib::Result whole = preview.get("api/frame?frame=1");
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->status, 200);
    // Without a view in the query the whole frame is sent unreduced, and the header spells that
    // out as a view.
    EXPECT_EQ(whole->get_header_value("X-Frame-View"), "0,0,40,24,40,24");

    // Another part of the frame just rendered: cut from the same render.
    const httplib::Result part = preview.get("api/frame?frame=1&view=3,5,17,9,17,9");
    ASSERT_TRUE(part);
    ASSERT_EQ(part->status, 200);
    // The width stays that of the frame, 40, although only 17 columns were sent; the size of the
    // body follows from the view header instead.
    EXPECT_EQ(part->get_header_value("X-Frame-Width"), "40");
    EXPECT_EQ(part->get_header_value("X-Frame-View"), "3,5,17,9,17,9");
    EXPECT_EQ(part->body, cropOf(whole->body, 40, 3, 5, 17, 9));
    // Two renders would hardly take exactly the same time, so equal times show that the second
    // answer came from the first render.
    EXPECT_EQ(part->get_header_value("X-Render-Milliseconds"), whole->get_header_value("X-Render-Milliseconds"));

    const httplib::Result smaller = preview.get("api/frame?frame=1&view=0,0,40,24,15,9");
    ASSERT_TRUE(smaller);
    EXPECT_EQ(smaller->get_header_value("X-Frame-View"), "0,0,40,24,15,9");
    EXPECT_EQ(smaller->body.size(), 15U * 9U * 4U);
    // The view is counted in pixels of the reduced plate, here 20 x 12. The region of 10 x 5 at
    // 1,1 is then narrowed to 5 x 5, across only, which gives 100 bytes.
    const httplib::Result plate = preview.get("api/plate?frame=1&scale=2&view=1,1,10,5,5,5");
    ASSERT_TRUE(plate);
    EXPECT_EQ(plate->status, 200);
    EXPECT_EQ(plate->body.size(), 5U * 5U * 4U);

    struct Case {
        const char *path;
        const char *error;
    };
    // A view can fail in two ways: its numbers make no view, as when 10 columns should be shown as
    // 20, or it reaches too far, as 30 + 11 = 41 columns do in a frame of 40. At scale 2 the limit
    // is the reduced 20 x 12, so a view that fits the full frame is refused.
    const Case cases[] = {
        {"api/frame?frame=1&view=0,0,41,24,41,24", "view 0,0,41,24,41,24: reaches outside the frame; allowed a region within 40 x 24"},
        {"api/frame?frame=1&scale=2&view=0,0,40,24,40,24", "allowed a region within 20 x 12"},
        {"api/plate?frame=1&view=30,0,11,1,11,1", "reaches outside the frame"},
        {"api/frame?frame=1&view=0,0,10,10,20,10", "view 0,0,10,10,20,10: not a view"},
        {"api/frame?frame=1&view=1,2,3", "not a view"},
    };
    for (const Case &c : cases) {
        const httplib::Result result = preview.get(c.path);
        ASSERT_TRUE(result) << c.path;
        EXPECT_EQ(result->status, 400) << c.path;
        EXPECT_NE(result->body.find(c.error), std::string::npos) << c.path << ": " << result->body;
    }
}

// Canvas bytes (red, green, blue, alpha) of a frame `width` wide as an edit's
// answer packs them: each row's colours, then the alpha of columns [first,
// end), then zeros to a multiple of four bytes.
std::string packedRows(const std::string &canvas, std::size_t width, std::size_t first, std::size_t end) {
    std::string rows;
    // `row` is a byte offset and not a row number; the canvas bytes must be whole rows of width *
    // 4.
    for (std::size_t row = 0; row < canvas.size(); row += width * 4) {
        std::string packed;
        for (std::size_t x = 0; x < width; ++x) packed += canvas.substr(row + x * 4, 3);
        for (std::size_t x = first; x < end; ++x) packed += canvas[row + x * 4 + 3];
        // Rounds the row up to a multiple of four with zeros. With 40 columns and alpha for
        // columns 1 to 39 a row has 120 + 39 = 159 bytes and gets one zero.
        packed.resize((packed.size() + 3) / 4 * 4, '\0');
        rows += packed;
    }
    return rows;
}

TEST(PreviewServer, AnEditAskedWithAResolutionBringsItsFrame) {
    ScratchFolder folder;
    RunningPreview preview(smallStill(folder));
    // The scale in the query is what asks for a frame. The body then holds three parts in a row:
    // the look as JSON, the packed rows, and a short JSON object with the render's times.
    const httplib::Result reply = preview.post("api/edit?frame=2&scale=1", R"({"id": 2, "value": 30})");
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200) << reply->body;
    // The look has no fixed length, so this header is the only way to tell where the rows begin.
    const std::size_t lookBytes = std::stoul(reply->get_header_value("X-Look-Bytes"));
    const json look = json::parse(reply->body.substr(0, lookBytes));
    EXPECT_EQ(paramIn(look, 2)["value"], 30.0);
    EXPECT_EQ(reply->get_header_value("X-Frame-Number"), "2");
    EXPECT_EQ(reply->get_header_value_count("Server-Timing"), 1U);
    EXPECT_EQ(reply->get_header_value("Server-Timing").rfind("edit;dur=", 0), 0U);
    // The frame is the render of the look after the edit, sent as it renders,
    // its rows packed with the alpha of the columns where the plate has alpha
    // (this one's alpha falls from 255 in the first column, so all but that
    // one), and followed by the render's times.
    EXPECT_EQ(reply->get_header_value("X-Frame-Alpha-Columns"), "1,40");
    const httplib::Result frame = preview.get("api/frame?frame=2");
    ASSERT_TRUE(frame);
    const std::string expected = packedRows(frame->body, 40, 1, 40);
    // Strictly longer, because the closing JSON must follow the rows; this also keeps the substr
    // calls below within the body.
    ASSERT_GT(reply->body.size(), lookBytes + expected.size());
    EXPECT_TRUE(reply->body.substr(lookBytes, expected.size()) == expected);
    const json tail = json::parse(reply->body.substr(lookBytes + expected.size()));
    EXPECT_GT(tail["renderMilliseconds"].get<double>(), 0.0);
    EXPECT_FALSE(tail.contains("error"));
    EXPECT_FALSE(tail.contains("alpha"));

    // A plate opaque but for a soft edge in columns 30 to 35: their alpha only.
    {
        ScratchFolder edgeFolder;
        standin::Image plate = testImage(40, 24);
        for (int32_t y = 0; y < plate.height; ++y) {
            // The half-open range 30 to 36 makes columns 30 to 35 half transparent on every row,
            // and the header further down gives its columns in the same half-open form.
            for (int32_t x = 0; x < plate.width; ++x) plate.pixel(x, y)[0] = x >= 30 && x < 36 ? 128 : 255;
        }
        writeTestImage(edgeFolder.file("plate.png"), plate);
        preview::SessionOptions options = sessionOptions(edgeFolder.file("look.json"));
        options.render.input = edgeFolder.file("plate.png");
        RunningPreview edge(std::move(options));
        const httplib::Result edited = edge.post("api/edit?frame=0&scale=1", R"({"id": 2, "value": 30})");
        ASSERT_TRUE(edited);
        EXPECT_EQ(edited->get_header_value("X-Frame-Alpha-Columns"), "30,36");
        // Here `look` is the length of the JSON in front of the rows, not the look itself.
        const std::size_t look = std::stoul(edited->get_header_value("X-Look-Bytes"));
        const httplib::Result whole = edge.get("api/frame?frame=0");
        ASSERT_TRUE(whole);
        const std::string rows = packedRows(whole->body, 40, 30, 36);
        EXPECT_EQ(rows.size(), 24U * 128U);  // 40 x 3 + 6, to a multiple of 4
        EXPECT_TRUE(edited->body.substr(look, rows.size()) == rows);
        EXPECT_TRUE(json::parse(edited->body.substr(look + rows.size())).contains("renderMilliseconds"));
    }

    // A refused edit or resolution changes nothing and brings no frame.
    const json before = preview.getJson("api/look?frame=0");
    // Hue stands at 30 after the first edit. The last two refusals carry the valid value 40, so an
    // edit applied before its query was checked would turn up in the comparison after the loop.
    const std::pair<const char *, const char *> refusals[] = {
        {"api/edit?frame=2&scale=1", R"({"id": 2, "value": 1200})"},      // the value
        {"api/edit?frame=2&scale=3", R"({"id": 2, "value": 40})"},        // the resolution
        {"api/edit?frame=2&scale=1&view=1", R"({"id": 2, "value": 40})"},  // the view's syntax
    };
    for (const auto &[path, change] : refusals) {
        const httplib::Result refused = preview.post(path, change);
        ASSERT_TRUE(refused) << path;
        EXPECT_EQ(refused->status, 400) << path << ": " << refused->body;
        EXPECT_FALSE(refused->has_header("X-Frame-View")) << path;
    }
    EXPECT_EQ(preview.getJson("api/look?frame=0"), before);

    // A view that does not fit the frame: the edit stands, the frame says why it is missing.
    const httplib::Result outside = preview.post("api/edit?frame=2&scale=1&view=0,0,80,24,80,24", R"({"id": 2, "value": 45})");
    ASSERT_TRUE(outside);
    // The view's syntax is fine, so the edit goes ahead; that 80 columns do not fit a frame of 40
    // is reported in a header. The status is therefore 200, and a client has to look for
    // X-Frame-Error to know that no frame follows.
    EXPECT_EQ(outside->status, 200);
    EXPECT_NE(outside->get_header_value("X-Frame-Error").find("reaches outside the frame"), std::string::npos);
    EXPECT_FALSE(outside->has_header("X-Frame-View"));
    // With no frame behind it the whole body is the look and parses as it stands.
    EXPECT_EQ(paramIn(json::parse(outside->body), 2)["value"], 45.0);
}

// Reads the whole file as text. A file that cannot be opened gives an empty string, which then
// fails the caller's search for the format line.
std::string readText(const std::string &path) {
    std::ifstream stream(path);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

TEST(PreviewServer, SavesTheProjectFileThatRenderAndPreviewRead) {
    ScratchFolder folder;
    json saved;
    {
        // This preview lives in a block of its own, so its server is stopped and its session gone
        // before the file is read. What the second preview shows can then come only from the file.
        preview::SessionOptions options = smallStill(folder);
        options.render.variant = "fixed";
        RunningPreview preview(std::move(options));
        ASSERT_EQ(preview.edit({{"id", 1}, {"value", 3}}).first, 200);
        ASSERT_EQ(preview.edit({{"id", 2}, {"value", 12.5}}).first, 200);
        ASSERT_EQ(preview.edit({{"id", 6}, {"keys", {{{"frame", 0}, {"value", 24}}, {{"frame", 5}, {"value", 48}}}}}).first, 200);
        const json answer = json::parse(preview.post("api/save", "")->body);
        EXPECT_EQ(answer["saved"], folder.file("look.json"));
        // Taken at frame 0, the frame the reopened preview is asked for as well; the keyed
        // parameter has another current value at other frames, so the two looks can only be
        // compared at the same one.
        saved = preview.getJson("api/look?frame=0");
    }
    const std::string project = readText(folder.file("look.json"));
    EXPECT_NE(project.find("\"format\": \"vozezuva-project\""), std::string::npos) << project;

    // render reads it...
    const CliResult render = runCli({"render", "plate.png", "-o", "out.png", "--params", "look.json"},
                                    folder.path());
    // The command runs in the scratch folder, where the relative names of the plate and the
    // project resolve. Status 0 shows that render accepts the saved file.
    EXPECT_EQ(render.status, 0) << render.err;

    // ...and a preview opened with it shows the same look.
    preview::SessionOptions reopened = smallStill(folder);
    // No variant is set on these options, so the "fixed" expected below has to come from the
    // project file.
    reopened.render.params = folder.file("look.json");
    RunningPreview preview(std::move(reopened));
    EXPECT_EQ(preview.getJson("api/look?frame=0"), saved);
    EXPECT_EQ(preview.getJson("api/session")["variant"], "fixed");
}

}  // namespace
}  // namespace vozezuva::cli::test

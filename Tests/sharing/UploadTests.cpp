#include "SharingServiceFixture.h"

#include "neural_tracer/training/TraceMetadata.h"

using namespace KorvelTest;

namespace
{
// Collects the manager's action messages. JUCE delivers these through the message loop, so
// received fills only after the loop has been pumped.
struct Messages final : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { received.push_back (message.toStdString()); }
    std::vector<std::string> received;
};

class UploadTest : public SharingServiceTest
{
protected:
    void SetUp() override
    {
        SharingServiceTest::SetUp();
        makeManager ("account-korvel_demo");
        // The manager has to exist first, so this follows makeManager.
        manager->addActionListener (&messages);
        // Needed by the tests that switch encryption on: with encryption on and an empty key no
        // file can be made, as NothingIsSentWithoutAFile shows.
        binding.setSharingKey ("0123456789abcdef");
        binding.sidebar = &page;
        binding.traceBrowser = &pages;
        binding.tracesManager = &pages;
    }
    void TearDown() override
    {
        // Comes before the base class tears down: messages belongs to this class and is destroyed
        // before the base's members, so the manager must not keep a pointer to it.
        manager->removeActionListener (&messages);
        SharingServiceTest::TearDown();
    }

    // An empty userId marks a trace that nobody has published yet. The audio path is absolute on
    // purpose, so that a test can see the folder removed before sending.
    Tavrin::Program trace (const std::string& userId = {})
    {
        Tavrin::Program p ("Lead", traces.getSchemaProgram());
        p.setMetadataValue ("TraceType", Tavrin::Variant ("Amp"));
        p.setMetadataValue ("Notes", Tavrin::Variant ("Bright"));
        p.setMetadataValue ("UserId", Tavrin::Variant (Tavrin::String (userId)));
        p.setMetadataValue ("ProcessedTracerAudioFilePath", Tavrin::Variant ("/home/someone/rec.wav"));
        return p;
    }
    // Uploads a copy of the trace and waits for the outcome; the POSTs it made.
    std::vector<KorvelStandin::LoggedRequest> upload (const Tavrin::Program& program, juce::Component& from)
    {
        // The manager takes ownership of a copy, which lets a test compare its own trace
        // afterwards.
        manager->uploadProgramToSwapnel (std::make_unique<Korvel::KorvelSwapnelProgram> (program), from);
        // EXPECT and not ASSERT, because a GoogleTest ASSERT returns without a value and cannot
        // stand in a function that returns one.
        EXPECT_TRUE (waitForJobs());
        pumpUntil ([] { return false; }, 20); // the list message
        std::vector<KorvelStandin::LoggedRequest> posts;
        // Reads the whole request log, so POSTs from earlier uploads in the same test are counted
        // again unless the test clears the log in between.
        for (auto& r : requestsTo ("/v1/presets"))
            if (r.method == "POST")
                posts.push_back (r);
        return posts;
    }

    FakeTracePages pages { traces };
    Messages messages;
};
} // namespace

TEST_F (UploadTest, OnePostWithThePartsInOrderAndNoLocalPath)
{
    const Tavrin::Program original = trace();
    const auto posts = upload (original, page);
    EXPECT_EQ (alerts.messages(), (std::vector<std::string> { "success: Trace uploaded successfully." }));
    EXPECT_EQ (messages.received, (std::vector<std::string> { "Swapnel list needs update" }));
    ASSERT_EQ (posts.size(), 1u);
    const auto& post = posts[0];

    std::vector<std::string> names;
    for (const auto& part : post.parts)
        names.push_back (part.name);
    // Compares the complete list, so a missing, extra or moved part fails. The indices used below
    // rest on this order.
    EXPECT_EQ (names,
               (std::vector<std::string> { "product_type", "entity_type", "name", "entity_metadata", "preset_file" }));
    EXPECT_EQ (post.parts[0].body, "korvel");
    EXPECT_EQ (post.parts[1].body, "entity_type_0");
    EXPECT_EQ (post.parts[2].body, "Lead");
    // Parsed before comparing, so the order of the keys does not matter.
    const auto metadata = nlohmann::json::parse (post.parts[3].body);
    EXPECT_EQ (metadata["TraceType"], "Amp");
    EXPECT_EQ (metadata["Notes"], "Bright");
    EXPECT_NE (post.parts[3].body.find ('\n'), std::string::npos); // JUCE's several-line form
    EXPECT_EQ (post.parts[4].fileName, "Lead.ph");
    EXPECT_EQ (post.parts[4].contentType, "application/octet-stream");

    // One content type, the form's; the service token as bearer.
    int contentTypes = 0;
    // Walks through all headers, as a lookup by name could hide a second one. The client's usual
    // header block ends with "Content-Type: application/json", which must not travel beside the
    // form's own type.
    for (const auto& [name, value] : post.headers)
        if (juce::String (name).equalsIgnoreCase ("content-type"))
        {
            ++contentTypes;
            // Searching backwards from position 0 can match only at the start, so this tests the
            // prefix; the boundary after it is left open.
            EXPECT_EQ (value.rfind ("multipart/form-data", 0), 0u) << value;
        }
    EXPECT_EQ (contentTypes, 1);
    // The bearer is the token stored by the sign-in on the way, not the account token used to
    // obtain it.
    EXPECT_EQ (headerOf (post, "authorization"),
               "Bearer " + Korvel::SwapnelTokenStore::getInstance().getSession().token.toStdString());

    // The file names its publisher and no local folder; the trace in the folder is untouched.
    const std::string file = post.parts[4].body;
    const auto sent = nlohmann::json::parse (file);
    // The trace had no publisher, so the id of the signed-in user was filled in for sending. The
    // path "/home/someone/rec.wav" shrinks to its last part, "rec.wav".
    EXPECT_EQ (sent["Metadata"]["UserId"], "user-1");
    EXPECT_EQ (sent["Metadata"]["ProcessedTracerAudioFilePath"], "rec.wav");
    // Searches the raw text, so a home path under any other key would be found as well.
    EXPECT_EQ (file.find ("/home/"), std::string::npos);
    // The publisher was written into the copy only.
    EXPECT_EQ (original.getMetadataEntry ("UserId").value.getString().toStdString(), "");
}

// Names that no file could have travel as they stand.
TEST_F (UploadTest, TheFilePartIsTheSameWhateverTheName)
{
    // A slash, a backslash or ".." would change if the name passed through a file path: "AC/DC
    // Crunch" would come out as "DC Crunch". The name ".." must arrive as the file name "...ph",
    // which is ".." followed by ".ph".
    for (const char* name : { "Lead", "AC/DC Crunch", "..", "Bright \\ Dark" })
    {
        SCOPED_TRACE (name);
        // The log is emptied each turn, so that one POST is the right count for every name.
        service->clearRequests();
        Tavrin::Program p = trace();
        p.setName (name);
        const auto posts = upload (p, page);
        ASSERT_EQ (posts.size(), 1u);
        EXPECT_EQ (posts[0].parts[2].body, name);
        EXPECT_EQ (posts[0].parts[4].fileName, std::string (name) + ".ph");
        EXPECT_EQ (nlohmann::json::parse (posts[0].parts[4].body)["Name"], name);
    }
}

TEST_F (UploadTest, OnlyItsPublisherUploadsATraceAgain)
{
    // The account signs in as user-1, so the client stops a trace marked user-2 before any POST.
    EXPECT_TRUE (upload (trace ("user-2"), page).empty());
    EXPECT_EQ (alerts.messages(),
               (std::vector<std::string> { std::string ("error: ") + Korvel::SwapnelManager::otherOwnerText }));
    alerts.shown.clear();
    // The publisher's own id passes, just as an empty one does in the first test.
    EXPECT_EQ (upload (trace ("user-1"), page).size(), 1u);
    EXPECT_EQ (alerts.messages(), (std::vector<std::string> { "success: Trace uploaded successfully." }));
}

// The service holds the same rule: the check above is only the client's.
TEST_F (UploadTest, TheServiceRefusesATraceOfAnotherPublisher)
{
    // Talks to the service directly, since the manager would refuse such a trace itself and the
    // request would never arrive.
    const std::string token = signIn ("bassline");
    const std::string boundary = "korvelboundary";
    // One part of a multipart form: the boundary after two hyphens, the part's headers, an empty
    // line, then the value, with CRLF line ends throughout. A file name adds the filename
    // attribute and a content type; without one the part is a plain field.
    auto field = [&] (const std::string& name, const std::string& value, const std::string& file = {})
    {
        return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\""
               + (file.empty() ? "" : "; filename=\"" + file + "\"\r\nContent-Type: application/octet-stream")
               + "\r\n\r\n" + value + "\r\n";
    };
    // The same five parts in the order the client sends them. The boundary with two more hyphens
    // after it closes the form.
    auto body = [&] (const std::string& publisher)
    {
        return field ("product_type", "korvel") + field ("entity_type", "entity_type_0") + field ("name", "Lead")
               + field ("entity_metadata", "{}")
               + field ("preset_file", "{\"Name\":\"Lead\",\"Metadata\":{\"UserId\":\"" + publisher + "\"}}", "Lead.ph")
               + "--" + boundary + "--\r\n";
    };
    const std::string type = "multipart/form-data; boundary=" + boundary;
    // The token belongs to another user than user-1, hence 403. With user-4 or with no publisher,
    // the same form is accepted.
    EXPECT_EQ (send ("POST", "/v1/presets", token, body ("user-1"), type).status, 403);
    EXPECT_EQ (send ("POST", "/v1/presets", token, body ("user-4"), type).status, 201);
    EXPECT_EQ (send ("POST", "/v1/presets", token, body (""), type).status, 201);
}

TEST_F (UploadTest, NothingIsSentWithoutAFile)
{
    // Two ways to end up without a file: encryption with an empty key, then no traces manager to
    // make one. Both give the same text, so it is expected twice.
    pages.encrypt = true;
    binding.setSharingKey ("");
    EXPECT_TRUE (upload (trace(), page).empty());
    binding.tracesManager = nullptr; // the window closed
    EXPECT_TRUE (upload (trace(), page).empty());
    const std::string error = std::string ("error: ") + Korvel::SwapnelManager::serialisationText;
    EXPECT_EQ (alerts.messages(), (std::vector<std::string> { error, error }));
    // The list update is announced only after a success.
    EXPECT_TRUE (messages.received.empty());
}

TEST_F (UploadTest, AnEncryptedFileDownloadsAgain)
{
    pages.encrypt = true;
    const auto posts = upload (trace(), page);
    ASSERT_EQ (posts.size(), 1u);
    const std::string& file = posts[0].parts[4].body;
    // A plain file is JSON and would begin with a brace, so another first byte shows that
    // encryption took place.
    EXPECT_NE (file[0], '{');
    // Reads the posted bytes back as a download. The publisher must survive the round trip, which
    // shows that it was filled in before encryption.
    const auto back = binding.createProgramFromDownload (juce::MemoryBlock (file.data(), file.size()), "entity_type_0");
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->getUserId(), "user-1");
}

TEST_F (UploadTest, TheBindingMayForbidOrAskFirst)
{
    // The manager's own binding is a TestBinding wrapped around the fixture's binding, so these
    // settings have to be made on the one the manager holds. The cast relies on makeManager having
    // built that type.
    auto& test = static_cast<TestBinding&> (manager->getPluginInterface());
    test.uploadError = "Traces of this kind cannot be shared.";
    EXPECT_TRUE (upload (trace(), page).empty());
    // An error ends the upload before any question, so it has to be cleared for the warning to be
    // reached.
    test.uploadError = {};
    test.uploadWarning = "This trace has no notes. Upload anyway?";
    // The alerts double replies with this value, so it is set before each upload.
    alerts.answer = false;
    EXPECT_TRUE (upload (trace(), page).empty());
    alerts.answer = true;
    EXPECT_EQ (upload (trace(), page).size(), 1u);
    // The question appears twice because the first answer is not remembered.
    EXPECT_EQ (alerts.messages(), (std::vector<std::string> { "error: Traces of this kind cannot be shared.",
                                                              "question: This trace has no notes. Upload anyway?",
                                                              "question: This trace has no notes. Upload anyway?",
                                                              "success: Trace uploaded successfully." }));
}

TEST_F (UploadTest, AFailedUploadShowsTheServiceTextAndChangesNothing)
{
    // Limited to POST on this path, so the sign-in before it succeeds and the refusal meets the
    // upload itself. The detail is the text the user must see.
    KorvelStandin::Fault refused;
    refused.method = "POST";
    refused.path = "/v1/presets";
    refused.status = 413;
    refused.detail = "The file is too large.";
    service->addFault (refused);
    const int folders = traces.traceBanks.getNumBanks();
    // The file did reach the service, once: a refusal is not retried.
    EXPECT_EQ (upload (trace(), page).size(), 1u);
    EXPECT_EQ (alerts.messages(), (std::vector<std::string> { "error: The file is too large." }));
    EXPECT_TRUE (messages.received.empty());
    EXPECT_EQ (traces.traceBanks.getNumBanks(), folders);
}

TEST_F (UploadTest, APageClosedDuringTheUploadHearsNothing)
{
    delay ("POST", "/v1/presets", 300);
    // Held by pointer so that the page can be destroyed at a chosen moment.
    auto closing = std::make_unique<juce::Component>();
    manager->uploadProgramToSwapnel (std::make_unique<Korvel::KorvelSwapnelProgram> (trace()), *closing);
    // Waits until the login has been logged and the progress display has moved on to "Uploading",
    // so that the page closes during the upload and not during the sign-in. The last alert is read
    // after the login check, when the sign-in has already recorded one.
    ASSERT_TRUE (pumpUntil (
        [this]
        {
            return requestsTo ("/v1/login").size() == 1 && manager->getNumPendingJobs() == 1
                   && alerts.shown.back().title == "Uploading";
        }));
    closing.reset();
    ASSERT_TRUE (waitForJobs());
    // Gives a late list message time to arrive before its absence is checked.
    pumpUntil ([] { return false; }, 20);
    EXPECT_TRUE (alerts.messages().empty());
    EXPECT_TRUE (messages.received.empty());
    EXPECT_EQ (requestsTo ("/v1/presets").size(), 1u); // the request still completed
}

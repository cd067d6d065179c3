// Pasted images: which pasted files become attached images and with what
// extension, the entries they make in the composer, the limit of four, and
// the temporary file gone once its upload has ended.

#include "ui/social/composer/pasted_images.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fake_composer_services.h"
#include "media/assets/pasted_pictures.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "ui/social/composer/composer.h"

namespace tv {
namespace {

using rx::headless::DomNode;
using rx::headless::HeadlessHost;
using rx::headless::query;
using rx::headless::text_content;

// A PNG of 2 x 1 pixels.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x01\x08\x02\x00\x00"
    "\x00\x7b\x40\xe8\xdd\x00\x00\x00\x0d\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x44\x00\x08\xfe\x01\xff\xc6\x9e"
    "\x79\xf7\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    70);

rx::EventFile file(std::string type, std::optional<std::string> bytes, bool refused = false) {
  // Braced initialisers are evaluated from left to right, so the size is read before the bytes are
  // moved out. Without bytes the size is 0. The name is the same for each file, so an extension
  // can't come from it.
  return rx::EventFile{"clip", std::move(type), bytes ? bytes->size() : 0, std::move(bytes), refused};
}

TEST(PastedImages, WhatAPastedFileBecomes) {
  struct Case {
    const char* name;
    rx::EventFile file;
    PasteCheck check;
  };
  // Nearly all rows carry the same PNG bytes, so the extension follows the declared type:
  // image/heif with PNG bytes still becomes heic. The types without an extension of their own
  // here, bmp and the upper-case WEBP, become png. A skipped file is passed over silently, a
  // failed one carries a text for the user.
  const Case cases[] = {
      {"png", file("image/png", kPng), PasteImage{"png"}},
      {"jpeg", file("image/jpeg", kPng), PasteImage{"jpg"}},
      {"jpg", file("image/jpg", kPng), PasteImage{"jpg"}},
      {"heif", file("image/heif", kPng), PasteImage{"heic"}},
      {"heic", file("image/heic", kPng), PasteImage{"heic"}},
      {"bmp", file("image/bmp", kPng), PasteImage{"png"}},
      {"case differs", file("image/WEBP", kPng), PasteImage{"png"}},
      {"text", file("text/plain", std::string("hello")), PasteSkipped{}},
      {"no type", file("", kPng), PasteSkipped{}},
      {"no bytes", file("image/png", std::nullopt), PasteSkipped{}},
      {"empty", file("image/png", std::string()), PasteSkipped{}},
      {"too large", file("image/png", std::nullopt, true), PasteFailed{"Pasted image is too large."}},
      {"not an image", file("image/png", std::string("GIF? no, just text")), PasteFailed{"Pasted data is not an image."}},
  };
  // EXPECT rather than ASSERT, so one wrong row doesn't hide the rows after it; the name says
  // which one it was.
  for (const Case& c : cases) EXPECT_EQ(check_pasted_file(c.file), c.check) << c.name;
}

// Mounts the same composer as a signed-in user would see it, without a desktop platform, since a
// paste needs no file dialog. Tests send paste events and compare chips, backend calls and served
// bytes.
class PasteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_->x_accounts = std::vector<XAccount>{XAccount{"x1", "ann", std::nullopt, std::nullopt}};
    session_.set(Session{"dev", "ref", "a@b.c", std::nullopt, std::nullopt});
    PostComposerProps props;
    props.session = session_;
    props.services = testing::fake_composer_services(backend_);
    host_.mount(rx::component(PostComposer, std::move(props), "PostComposer"));
  }
  void paste(std::vector<std::pair<std::string, std::string>> files) {
    base::json::Json list = base::json::Json::array();
    // Each file is handed to the host first, and the event carries only what send_file returned
    // for it, in the order given. One call of paste() is one event, however many files it holds.
    for (const auto& [type, bytes] : files) list.push_back(host_.send_file("pasted", type, bytes));
    host_.document_event("paste", base::json::Json{{"files", list}});
  }
  std::vector<std::string> chips() {
    std::vector<std::string> out;
    for (DomNode* c : host_.find_all(".posts-img-chip")) out.push_back(text_content(query(c, ".posts-img-meta")));
    return out;
  }
  std::shared_ptr<testing::FakeComposerBackend> backend_ = std::make_shared<testing::FakeComposerBackend>();
  rx::Signal<std::optional<Session>> session_;
  HeadlessHost host_;
};

TEST_F(PasteTest, PastesAttachInTurnUpToFour) {
  // Leaves two entries: the heic image and the failed picture. The plain text makes no entry and
  // uses up no place.
  paste({{"image/heif", kPng}, {"text/plain", "words"}, {"image/png", "not a picture"}});
  // Three good images meet two free places, so the third is left out and the total stays at four.
  paste({{"image/bmp", kPng}, {"image/png", kPng}, {"image/png", kPng}});
  const auto shown = chips();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_TRUE(shown[0].starts_with("pasted-") && shown[0].ends_with(".heicReady")) << shown[0];
  // The middle of the name differs from run to run, so only its length is compared: eight
  // characters between the prefix and the extension.
  EXPECT_EQ(shown[0].size(), std::string("pasted-12345678.heicReady").size());
  EXPECT_TRUE(shown[1].ends_with("Pasted data is not an image.")) << shown[1];
  EXPECT_TRUE(shown[2].ends_with(".pngReady")) << shown[2];
  int uploads = 0;
  for (const auto& c : backend_->take()) uploads += c.what == "upload";
  // Four entries but three uploads, because data that isn't an image is turned down before
  // anything is sent.
  EXPECT_EQ(uploads, 3);
}

TEST_F(PasteTest, ThePreviewIsServedWhileThePasteIsAttached) {
  paste({{"image/heif", kPng}, {"image/png", kPng}});
  // A short address of the pasted bytes themselves, not the bytes in the page.
  const std::string address = *host_.find_all(".posts-img-thumb").at(0)->attr("src");
  EXPECT_TRUE(address.starts_with("/pasted/")) << address;
  // The chip and the post preview share one address, so both depend on the same held bytes.
  EXPECT_EQ(*host_.get(".post-preview-img")->attr("src"), address);
  // Calls the handler directly with the address the page would request.
  const MediaResponse served = serve_pasted_picture(MediaRequest{address, std::nullopt});
  ASSERT_EQ(served.status, 200);
  // The type is the one declared at the paste, although the bytes are those of a PNG.
  EXPECT_EQ(*served.header("Content-Type"), "image/heic");
  std::string body(served.length, '\0');
  // The buffer has the announced length, and the count returned must match the pasted size, so a
  // short or padded body would fail here or in the next check.
  EXPECT_EQ(served.body(body.data(), body.size()), kPng.size());
  EXPECT_EQ(body, kPng);

  const std::string second = *host_.find_all(".posts-img-thumb").at(1)->attr("src");
  host_.click(query(host_.find_all(".posts-img-chip").at(0), ".posts-img-remove"));
  // Removing one image releases only its own bytes; the second address goes on working.
  EXPECT_EQ(serve_pasted_picture(MediaRequest{address, std::nullopt}).status, 404);
  EXPECT_EQ(serve_pasted_picture(MediaRequest{second, std::nullopt}).status, 200);
  // Closing the composer lets the rest go.
  host_.runtime().unmount_all();
  EXPECT_EQ(serve_pasted_picture(MediaRequest{second, std::nullopt}).status, 404);
}

TEST_F(PasteTest, TheTemporaryFileGoesAfterAFailedUpload) {
  // Makes the fake refuse the upload, so the clean-up is tested on the failing path.
  backend_->upload_error = "upload to storage failed (HTTP 403).";
  paste({{"image/png", kPng}});
  EXPECT_TRUE(chips().at(0).ends_with("upload to storage failed (HTTP 403)."));
  const auto calls = backend_->take();
  ASSERT_EQ(calls.size(), 1u);
  // For an upload the recorded account field holds the path of the file that was sent.
  const std::filesystem::path temporary = calls[0].account;
  EXPECT_TRUE(temporary.filename().string().starts_with("tessarvolde-paste-"));
  EXPECT_EQ(temporary.extension(), ".png");
  // Together with the next line this fixes the order: the file was there for the upload and is
  // gone after it, even though the upload failed.
  EXPECT_TRUE(backend_->uploaded_file_existed);
  EXPECT_FALSE(std::filesystem::exists(temporary));
}

TEST_F(PasteTest, SignedOutPastesNothing) {
  session_.set(std::nullopt);
  // Lets the composer take in the sign-out before the paste arrives.
  host_.settle();
  paste({{"image/png", kPng}});
  EXPECT_TRUE(backend_->take().empty());
}

}  // namespace
}  // namespace tv

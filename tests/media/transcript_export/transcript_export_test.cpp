/*
 * Checks a transcript export from its smallest helpers up to the files on disk. Time stamps,
 * speaker changes, file names and headers are tested as plain functions, and the formatters are
 * compared with golden files. The TranscriptExportFiles fixture then runs export_transcript into a
 * Downloads folder under a temporary home and reads the results back. The Word tests also need
 * zipinfo, unzip and python3 on the machine, so that the archive is judged by independent readers.
 */
#include "media/transcript_export/transcript_export.h"

#include <gtest/gtest.h>

#include "base/process.h"
#include "base/unicode.h"
#include "media/transcript_export/docx_format.h"
#include "media/transcript_export/export_file.h"
#include "media/transcript_export/text_formats.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

const fs::path kGolden = fs::path(TV_MEDIA_TEST_DIR) / "transcript_export" / "golden";

// The blanks around the second text are deliberate input: the goldens hold it trimmed, so a
// formatter that copies the text as it stands fails.
std::vector<ExportParagraph> three_paragraphs() {
  return {
      {"Hello & welcome to the <show>.", "Ana", 0, 4200},
      {"  We talk about beans. ", "Ana", 65'000, 70'500},
      {"Thanks, Ana.", "Bo", 3'723'004, 3'725'000},
  };
}

VideoInfo beans_info() {
  VideoInfo info;
  info.uuid = "v";
  info.original_filename = "beans.mp4";
  info.title = "Beans & Gardens";
  info.source_url = "https://example.com/v?id=1";
  info.imported_at_unix = 1'700'000'000;  // 2023-11-14 22:13:20 UTC
  return info;
}

// The header comes from the real transcript_export_header, and the paragraphs are added
// afterwards. without_info adds the same ones, so differences between the two outputs come from
// the header alone.
TranscriptExport with_info() {
  TranscriptExport e = transcript_export_header("/videos/v/my talk.mp4", beans_info());
  e.paragraphs = three_paragraphs();
  return e;
}

TranscriptExport without_info() {
  TranscriptExport e = transcript_export_header("/videos/v/my talk.mp4", std::nullopt);
  e.paragraphs = three_paragraphs();
  return e;
}

// Returns the result even after a failed expectation, because the ASSERT macros cannot be used in
// a function that returns a value. An unsuccessful run is reported with the program's own error
// text.
base::RunResult run_ok(std::vector<std::string> argv) {
  base::RunOptions o;
  o.argv = std::move(argv);
  auto r = base::run(o);
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(r->success()) << r->err;
  return *r;
}

TEST(TranscriptExportTimes, SubtitleAndMarkdownStamps) {
  struct Case {
    std::int64_t ms;
    const char* subrip;
    const char* webvtt;
    const char* markdown;
  };
  // 3'723'004 ms is 1 h + 2 min + 3 s + 4 ms. Markdown drops the milliseconds without rounding, so
  // 3'599'999 stays "59:59", and it shows hours only from one hour on. Hours run past 24 instead
  // of wrapping into days. Negative times clamp to zero; INT64_MIN is there because its negation
  // does not fit in 64 bits.
  const Case cases[] = {
      {3'723'004, "01:02:03,004", "01:02:03.004", "1:02:03"},
      {65'000, "00:01:05,000", "00:01:05.000", "1:05"},
      {3'599'999, "00:59:59,999", "00:59:59.999", "59:59"},
      {90'000'000, "25:00:00,000", "25:00:00.000", "25:00:00"},
      {0, "00:00:00,000", "00:00:00.000", "0:00"},
      {-1500, "00:00:00,000", "00:00:00.000", "0:00"},
      {INT64_MIN, "00:00:00,000", "00:00:00.000", "0:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(subrip_time(c.ms), c.subrip) << c.ms;
    EXPECT_EQ(webvtt_time(c.ms), c.webvtt) << c.ms;
    EXPECT_EQ(markdown_time(c.ms), c.markdown) << c.ms;
  }
}

TEST(TranscriptExportTimes, ImportedDateIsUtcWithoutSeconds) {
  // Seconds are cut off, not rounded: 1'700'000'000 is 22:13:20 and gives 22:13. 951'868'799 is
  // the last second of a leap day in a century year. UINT64_MAX shows that the whole unsigned
  // range must work, so the value cannot pass through a signed 64-bit count of seconds.
  EXPECT_EQ(export_imported_date(0), "1970-01-01 00:00");
  EXPECT_EQ(export_imported_date(1'700'000'000), "2023-11-14 22:13");
  EXPECT_EQ(export_imported_date(951'868'799), "2000-02-29 23:59");
  EXPECT_EQ(export_imported_date(UINT64_MAX), "584554051223-11-09 07:00");
}

TEST(TranscriptExportSpeakers, ChangeOnNewNameOrAfterNone) {
  using Names = std::vector<std::optional<std::string>>;
  // A paragraph without a name is never a change itself, but it clears the previous name. So A,
  // none, A gives true, false, true: the second A has to be announced again.
  const std::pair<Names, std::vector<bool>> cases[] = {
      {{"A", "A", "B"}, {true, false, true}},
      {{"A", std::nullopt, "A"}, {true, false, true}},
      {{std::nullopt, "A", "A"}, {false, true, false}},
      {{"A", "B", "A"}, {true, true, true}},
      {{}, {}},
  };
  for (const auto& [names, expected] : cases) {
    std::vector<ExportParagraph> paragraphs;
    for (const auto& n : names) paragraphs.push_back({"x", n, 0, 0});
    EXPECT_EQ(speaker_changes(paragraphs), expected) << names.size();
  }
}

TEST(TranscriptExportNames, StemKeepsLettersDigitsSpaceDashUnderscore) {
  // Each replaced character gives one underscore, whatever its length in bytes: "🎉!" is five bytes
  // but becomes "__". Runs are not merged, so the six characters of "../../" become six
  // underscores. Letters and digits of other scripts stay. An empty stem stays empty here; the
  // header supplies the fallback name.
  const std::pair<std::string, std::string> cases[] = {
      {"Q&A:1/2", "Q_A_1_2"},
      {"../../etc/passwd", "______etc_passwd"},
      {"Ünïcödé 名前 ٣", "Ünïcödé 名前 ٣"},
      {"a-b_c d", "a-b_c d"},
      {"tab\there\nnew", "tab_here_new"},
      {"emoji 🎉!", "emoji __"},
      {".hidden", "_hidden"},
      {"", ""},
  };
  for (const auto& [stem, expected] : cases) EXPECT_EQ(sanitize_file_stem(stem), expected) << stem;
}

TEST(TranscriptExportNames, HeaderFromTitleFileNameOrVideoStem) {
  struct Case {
    std::optional<std::string> title;  // nullopt: no title field
    bool has_info;
    std::optional<std::string> heading;
    std::string stem;
  };
  // A usable title serves as both heading and stem. Without one the two part ways: the heading
  // takes the original file name with its extension, and the stem comes from the video path. The
  // stem is still unsanitized at this point, as "Beans & Gardens" shows; export_transcript cleans
  // it when it names the file.
  const Case cases[] = {
      {"Beans & Gardens", true, "Beans & Gardens", "Beans & Gardens"},
      {std::nullopt, true, "beans.mp4", "my talk"},
      {"", true, "beans.mp4", "my talk"},      // an empty title would name the file ".txt"
      {"   ", true, "beans.mp4", "my talk"},   // and a blank one "   .txt"
      {std::nullopt, false, std::nullopt, "my talk"},
  };
  for (const auto& c : cases) {
    std::optional<VideoInfo> info;
    if (c.has_info) {
      info = beans_info();
      info->title = c.title;
    }
    const auto e = transcript_export_header("/videos/v/my talk.mp4", info);
    EXPECT_EQ(e.heading, c.heading) << c.title.value_or("<none>");
    EXPECT_EQ(e.file_stem, c.stem) << c.title.value_or("<none>");
    EXPECT_EQ(e.source_file.has_value(), c.has_info);
    EXPECT_EQ(e.imported_at_unix.has_value(), c.has_info);
  }
  // The stem of this path is a single space, which counts as blank like a blank title, so the
  // fixed name takes over.
  EXPECT_EQ(transcript_export_header("/videos/v/ .mp4", std::nullopt).file_stem, "transcript");
}

TEST(TranscriptExportFormats, MatchGoldenFiles) {
  const auto full = with_info();
  const auto bare = without_info();
  // The subtitle formats carry no header, so the full and the bare export must both match the same
  // .srt and .vtt golden.
  const std::pair<std::string, std::string> cases[] = {
      {"with_info.txt", transcript_as_text(full)},
      {"no_info.txt", transcript_as_text(bare)},
      {"fixture.srt", transcript_as_subrip(full)},
      {"fixture.srt", transcript_as_subrip(bare)},
      {"fixture.vtt", transcript_as_webvtt(full)},
      {"fixture.vtt", transcript_as_webvtt(bare)},
      {"with_info.md", transcript_as_markdown(full)},
      {"no_info.md", transcript_as_markdown(bare)},
  };
  for (const auto& [golden, actual] : cases)
    EXPECT_EQ(actual, testsupport::read_text(kGolden / golden)) << golden;
}

TEST(TranscriptExportFormats, HeadingRuleIsCappedAtSixtyCharacters) {
  TranscriptExport e;
  // With no other header field and no paragraphs, what remains is the heading, its rule and the
  // blank lines. The 75 characters get a rule of 60, while the three characters of "été", five
  // bytes in UTF-8, get a rule of three.
  e.heading = std::string(75, 'x');
  EXPECT_EQ(transcript_as_text(e), std::string(75, 'x') + "\n" + std::string(60, '=') + "\n\n\n");
  e.heading = "été";  // characters, not bytes
  EXPECT_EQ(transcript_as_text(e), "été\n===\n\n\n");
}

TEST(TranscriptExportDocx, ParagraphRunsAndEscaping) {
  // Controls but tab, LF and CR, and U+FFFE/U+FFFF go; U+FFFD stays.
  EXPECT_EQ(xml_escape("a\x01\x0b\x0c" "b\t\n\r" "\xEF\xBF\xBE" "c\xEF\xBF\xBF\xEF\xBF\xBD"),
            "ab\t\n\rc\xEF\xBF\xBD");
  EXPECT_EQ(docx_paragraph_xml({{"a<b>&\"c'", false, false}}, false),
            R"(<w:p><w:r><w:rPr></w:rPr><w:t xml:space="preserve">a&lt;b&gt;&amp;&quot;c&apos;</w:t></w:r></w:p>)");
  // The last argument puts the size on every run of the paragraph. Word counts sizes in
  // half-points, so 40 means 20 pt. Each property appears twice because the "Cs" elements apply to
  // complex scripts such as Arabic.
  EXPECT_EQ(docx_paragraph_xml({{"H", true, false}, {"i", false, true}}, true),
            R"(<w:p><w:r><w:rPr><w:b/><w:bCs/><w:sz w:val="40"/><w:szCs w:val="40"/></w:rPr>)"
            R"(<w:t xml:space="preserve">H</w:t></w:r><w:r><w:rPr><w:i/><w:iCs/><w:sz w:val="40"/>)"
            R"(<w:szCs w:val="40"/></w:rPr><w:t xml:space="preserve">i</w:t></w:r></w:p>)");
}

// The Downloads folder is not made in advance: a successful export has to create it, and the
// unknown-format test relies on its absence.
class TranscriptExportFiles : public ::testing::Test {
 protected:
  fs::path downloads() const { return home_.path() / "Downloads"; }
  testsupport::TempHome home_;
};

TEST_F(TranscriptExportFiles, DocxIsAStoredArchiveOfThreeEntries) {
  for (const auto& [e, golden] : {std::pair{with_info(), "with_info.document.xml"},
                                   std::pair{without_info(), "no_info.document.xml"}}) {
    const auto outcome = export_transcript(e, "docx");
    ASSERT_TRUE(outcome && outcome->written) << outcome->status;
    const fs::path file = *outcome->written;
    EXPECT_EQ(file, downloads() / (sanitize_file_stem(e.file_stem) + ".docx"));

    // The -T option prints dates as sortable digits, which makes the fixed entry date easy to
    // match. With a constant date and no compression, the archive does not depend on the time of
    // the export.
    const auto listing = run_ok({"zipinfo", "-T", file.string()}).out;
    // Stored ("stor"), dated 1980-01-01 00:00, in this order.
    EXPECT_NE(listing.find("stor 19800101.000000 [Content_Types].xml\n"), std::string::npos) << listing;
    EXPECT_LT(listing.find("[Content_Types].xml"), listing.find("_rels/.rels"));
    EXPECT_LT(listing.find("_rels/.rels"), listing.find("word/document.xml"));
    EXPECT_NE(listing.find("3 files"), std::string::npos) << listing;
    for (const auto* name : {"_rels/.rels", "word/document.xml"})
      EXPECT_NE(listing.find(std::string("stor 19800101.000000 ") + name), std::string::npos) << name;

    // Python's own check reads every entry and compares its checksum, which the zipinfo listing
    // does not do.
    run_ok({"python3", "-m", "zipfile", "-t", file.string()});
    // unzip treats entry names as patterns, so the opening bracket must be written as "[[]" to be
    // matched literally. The sizes stand in for a golden of these two fixed entries.
    EXPECT_EQ(run_ok({"unzip", "-p", file.string(), "[[]Content_Types].xml"}).out.size(), 434u);
    EXPECT_EQ(run_ok({"unzip", "-p", file.string(), "_rels/.rels"}).out.size(), 300u);
    EXPECT_EQ(run_ok({"unzip", "-p", file.string(), "word/document.xml"}).out,
              testsupport::read_text(kGolden / golden));
  }
}

// Characters XML cannot hold, from a transcript or a typed name, must not
// leave a document that no reader opens.
TEST_F(TranscriptExportFiles, DocxStaysWellFormedWithControlCharacters) {
  auto e = with_info();
  // The literal is split after \x0c because the "f" of "feed" would otherwise be read as another
  // hex digit of the escape.
  e.heading = "Form\x0c" "feed & co";
  e.paragraphs[0].speaker = "An\x01na\xEF\xBF\xBF";
  e.paragraphs[1].text = "tab\there\x1b[0m";
  const auto outcome = export_transcript(e, "docx");
  ASSERT_TRUE(outcome && outcome->written) << outcome->status;
  // parseString raises an error on malformed XML, which makes python3 exit with a failure that
  // run_ok reports. The bytes go out through the binary buffer so that no text encoding alters
  // them before the checks.
  const std::string xml =
      run_ok({"python3", "-c",
              "import sys, zipfile, xml.dom.minidom as m\n"
              "d = zipfile.ZipFile(sys.argv[1]).read('word/document.xml')\n"
              "m.parseString(d)\n"
              "sys.stdout.buffer.write(d)",
              outcome->written->string()})
          .out;
  EXPECT_NE(xml.find(">Formfeed &amp; co<"), std::string::npos) << xml;
  EXPECT_NE(xml.find(">Anna:<"), std::string::npos) << xml;
  // Only the escape character is dropped. The tab is allowed in XML and stays, as do the printable
  // characters "[0m" of the terminal sequence.
  EXPECT_NE(xml.find("tab\there[0m"), std::string::npos) << xml;
}

TEST_F(TranscriptExportFiles, WritesEachFormatAndReplacesTheFirst) {
  auto e = with_info();
  e.file_stem = "Q&A:1/2";
  for (const auto* format : {"txt", "srt", "vtt", "md", "docx"}) {
    const auto first = export_transcript(e, format);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, std::string("Exported transcript to Q_A_1_2.") + format);
    // The second export is one paragraph shorter, so its content can be told from the first. It
    // must land under the same name, not a numbered one; the full list is put back before the next
    // format.
    e.paragraphs.pop_back();
    const auto second = export_transcript(e, format);
    EXPECT_EQ(second->written, downloads() / (std::string("Q_A_1_2.") + format));
    e.paragraphs = three_paragraphs();
  }
  // "Thanks" is in the dropped last paragraph, so finding it would mean that the first file was
  // kept or appended to.
  EXPECT_EQ(testsupport::read_text(downloads() / "Q_A_1_2.srt").find("Thanks"), std::string::npos);
  // Only the five files: no temporary left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(downloads()), fs::directory_iterator()), 5);
}

// A title longer than a file name may be: the name is cut at a whole
// character instead of the export failing.
TEST_F(TranscriptExportFiles, ALongTitleIsCutToAFileName) {
  auto e = with_info();
  std::string title;
  for (int i = 0; i < 100; ++i) title += "\u540d";  // three bytes each
  // The second value counts characters, not bytes. The first title is 100 characters of three
  // bytes; 255 less the three bytes of ".md" leaves 252, which is 84 whole characters. The
  // 252-byte name fits exactly and must not lose anything, nor must the short mixed one.
  const std::pair<std::string, std::size_t> cases[] = {
      {title, 84},                       // 252 bytes + ".md" = 255
      {std::string(300, 'x'), 252},
      {std::string(252, 'x'), 252},
      {std::string(20, 'x') + "\u540d", 21},
  };
  for (const auto& [stem, kept_chars] : cases) {
    e.file_stem = stem;
    const auto outcome = export_transcript(e, "md");
    ASSERT_TRUE(outcome && outcome->written) << outcome->status;
    const std::string name = outcome->written->filename().string();
    EXPECT_EQ(name, std::string(base::text::take_chars(stem, kept_chars)) + ".md");
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(testsupport::read_text(*outcome->written), transcript_as_markdown(e));
  }
}

TEST_F(TranscriptExportFiles, UnknownFormatWritesNothing) {
  // Format names are case-sensitive. An unknown one gives no outcome at all, unlike a failed
  // write, which gives an outcome with a status and no file.
  for (const auto* format : {"", "pdf", "TXT"}) EXPECT_FALSE(export_transcript(with_info(), format));
  EXPECT_FALSE(fs::exists(downloads()));
}

TEST_F(TranscriptExportFiles, FailuresLeaveNoFile) {
  testsupport::DiagCapture diag;
  // An archive that could not be built is a failure, not a partial file.
  const auto archive = write_transcript_export(downloads(), "talk", "docx",
                                               base::Error("zip exploded").wrap("build the Word document"));
  // The status shows the root cause alone; the context added by wrap is left out of what the user
  // reads.
  EXPECT_EQ(archive.status, "Export failed: zip exploded");
  EXPECT_FALSE(archive.written);
  EXPECT_FALSE(fs::exists(downloads() / "talk.docx"));

  // Downloads is a file: the folder cannot be made and the write fails.
  testsupport::write_text(downloads(), "in the way");
  // The format is known, so an outcome must come back even though nothing could be written. The
  // obstructing file must keep its content, and the failure must also reach the diagnostics.
  const auto blocked = export_transcript(with_info(), "txt");
  ASSERT_TRUE(blocked);
  EXPECT_FALSE(blocked->written);
  EXPECT_TRUE(blocked->status.starts_with("Export failed: ")) << blocked->status;
  EXPECT_EQ(testsupport::read_text(downloads()), "in the way");
  EXPECT_TRUE(diag.contains("[transcript-export] write err: ")) << diag.lines().size();
}

TEST(TranscriptExportFolder, DownloadsUnderHomeElseTmp) {
  testsupport::TempHome home;
  EXPECT_EQ(export_folder(), home.path() / "Downloads");
  // The byte 0xFF never occurs in valid UTF-8. Such a HOME leads to /tmp, the same as an unset
  // one.
  setenv("HOME", "/nowhere/\xff", 1);
  EXPECT_EQ(export_folder(), fs::path("/tmp"));
  unsetenv("HOME");
  EXPECT_EQ(export_folder(), fs::path("/tmp"));
}

}  // namespace
}  // namespace tv

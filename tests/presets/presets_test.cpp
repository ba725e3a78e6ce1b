/*
 * Drives presets through a panel state and a fake platform, with the files themselves in scratch
 * folders. A store turns the panel into thirteen lines at the path the dialog gives; a load takes
 * such a file back, or refuses it with a message and leaves the panel alone. The dialog's answer
 * has to be queued before the call, since a dialog without one counts as cancelled. Parser and
 * writer also run on text in memory, over tables of number lines and over randomly damaged files.
 * The last test follows the list of recent presets that stores and loads leave in the platform's
 * settings.
 */
#include "presets/presets.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <tuple>

#include "core/runs.h"
#include "core/texts.h"
#include "files/paths.h"
#include "panel/knob_rules.h"
#include "tests/support/fake_platform.h"
#include "tests/support/scratch.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

using support::ReadBytes;
using support::WriteBytes;
using Scratch = support::ScratchDir;

// The panel as it is after start-up, with the platform fake.
struct Panel {
  PanelState s;
  FakePlatform p;
  Panel() {
    // Defaults first, then the preview path, which the defaults alone do not give the value the
    // tests rely on: "/w" becomes "/w/vocoder.tmp", and the round-trip test expects to find it
    // unchanged after a load.
    SetPanelDefaults(s);
    s.previewPath = PreviewPath("/w");
  }
};

// The file the start-up settings store, byte for byte.
const std::string kStartUpFile =
    "\r\n"
    "\r\n"
    " 1024 \r\n"
    " 124 \r\n"
    " 32 \r\n"
    " 800 \r\n"
    " 384 \r\n"
    " 384 \r\n"
    " 405 \r\n"
    " 195 \r\n"
    " 195 \r\n"
    " 1 \r\n"
    "1024\r\n";

// Thirteen lines with the given number on line 3, the rest plain.
std::string WithLine3(const std::string& line3) {
  return "/m.wav\r\n/c.wav\r\n" + line3 + "\r\n 124 \r\n 32 \r\n 800 \r\n 384 \r\n 384 \r\n" +
         " 405 \r\n 195 \r\n 195 \r\n 1 \r\n1024\r\n";
}

TEST(PresetStore, WritesTheStartUpSettingsUnderTheNameTheDialogGives) {
  Scratch dir;
  Panel t;
  // The dialog adds ".ovp" to a typed name without an extension; the name it gives is used as
  // it is.
  const std::string path = dir / "plain name";
  t.p.dialogAnswers = {path};
  ASSERT_TRUE(PresetStore(t.s, t.p));
  EXPECT_EQ(ReadBytes(path), kStartUpFile);
  // The whole folder is compared, so an added extension or a left-over temporary file would show
  // up here too.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"plain name"});
  ASSERT_EQ(t.p.dialogs.size(), 1u);
  EXPECT_TRUE(t.p.dialogs[0].save);
  EXPECT_EQ(t.p.dialogs[0].kind, FileKind::Preset);
  EXPECT_EQ(t.p.dialogs[0].filter, texts::kPresetFilter);
  EXPECT_EQ(t.p.dialogs[0].defaultSuffix, "ovp");
  EXPECT_EQ(t.p.dialogs[0].title, "Store Preset");
  EXPECT_EQ(t.p.dialogs[0].suggestedName, "");  // no modulator to name it after
  EXPECT_TRUE(t.p.messages.empty());
}

// Store suggests the modulator's name; Load is titled for what it does.
TEST(PresetStore, SuggestsTheModulatorsName) {
  Panel t;
  t.s.modulatorPath = "/voices/my.voice.wav";
  // No answer is queued, so both dialogs are cancelled and both calls return false. The fake still
  // records what each dialog was asked to show, which is all this test needs.
  EXPECT_FALSE(PresetStore(t.s, t.p));
  EXPECT_FALSE(PresetLoad(t.s, t.p));
  ASSERT_EQ(t.p.dialogs.size(), 2u);
  // Only the last extension is replaced: "my.voice.wav" loses ".wav" and keeps the dot inside the
  // name.
  EXPECT_EQ(t.p.dialogs[0].suggestedName, "my.voice.ovp");
  EXPECT_EQ(t.p.dialogs[1].title, "Load Preset");
}

TEST(PresetStore, AfterARecordLineTwelveHoldsZeroAndLoadingDarkensTheLamps) {
  Scratch dir;
  Panel t;
  SetupState setup;
  setup.enginePath = "/opt/vocoder";
  t.s.modulatorPath = "/m.wav";
  t.s.carrierPath = "/c.wav";
  ASSERT_TRUE(Record(t.s, setup, t.p));
  const std::string path = dir / "after-record.ovp";
  t.p.dialogAnswers = {path};
  ASSERT_TRUE(PresetStore(t.s, t.p));
  const std::string bytes = ReadBytes(path);
  EXPECT_NE(bytes.find("\r\n 195 \r\n 0 \r\n1024\r\n"), std::string::npos) << bytes;

  Panel fresh;  // lamp 1 lit, as after start-up
  // Checked before the load, because the loop below would also pass on a panel whose lamps had
  // been dark from the start.
  ASSERT_TRUE(LampLit(fresh.s, 1));
  fresh.p.dialogAnswers = {path};
  ASSERT_TRUE(PresetLoad(fresh.s, fresh.p));
  for (int n = 1; n <= 3; ++n) EXPECT_FALSE(LampLit(fresh.s, n)) << "lamp " << n;
}

TEST(PresetStore, CancelledDialogWritesNothing) {
  Panel t;
  EXPECT_FALSE(PresetStore(t.s, t.p));
  EXPECT_FALSE(PresetLoad(t.s, t.p));
  // Load lists every file besides the presets.
  EXPECT_EQ(t.p.events,
            (std::vector<std::string>{std::string("save:") + texts::kPresetFilter,
                                      std::string("open:") + texts::kPresetLoadFilter}));
  EXPECT_EQ(t.p.dialogs.at(1).kind, FileKind::Preset);
  EXPECT_TRUE(t.p.messages.empty());
}

TEST(PresetFile, NamesThatMarkAPreset) {
  // The case of the extension does not matter, but it has to be the last one of the file's own
  // name. A name that is nothing but ".ovp" has no extension, and an ".ovp" on a folder says
  // nothing about the file in it.
  const std::pair<std::string, bool> rows[] = {
      {"/p/bright.ovp", true}, {"/p/BRIGHT.OVP", true},  {"bright.Ovp", true},
      {"/p/.ovp", false},      {"/p.ovp/bright", false}, {"/p/bright.ovp.wav", false},
      {"/p/bright", false},    {"/p/voice.wav", false},  {"", false},
  };
  for (const auto& [path, preset] : rows) EXPECT_EQ(IsPresetName(path), preset) << path;
}

TEST(PresetRoundTrip, TextsComeBackUnchanged) {
  // Texts are kept byte for byte, blanks included, unlike number lines. The text that ends in a CR
  // is the hard case: it is written as CR CR LF, and the reader must take off just one CR with the
  // LF, or the path would come back shorter.
  const std::vector<std::string> paths = {
      "/music/a, b, and c.wav",
      "   /leading blanks.wav",
      "/trailing blanks.wav   ",
      "/\"quoted\" 'name'.wav",
      "/Müsik/Ölçü/日本語 ça.wav",
      "",
      "/cr\rinside and at the end\r",
      "  12  ",  // looks like a number line; is still a text
  };
  Scratch dir;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    Panel t;
    t.s.modulatorPath = path;
    t.s.carrierPath = "/c," + path;
    t.s.display = path;
    // The knob values take both ends of the 16-bit range and zero. With the position of -1 below,
    // this shows that a load takes numbers as they stand and does not pull them into a knob's
    // range.
    t.s.knobs[0].value = -32768;
    t.s.knobs[1].value = 32767;
    t.s.knobs[2].value = 0;
    t.s.knobs[1].position = -1;
    t.s.litKnob = 3;
    const std::string file = dir / "round.ovp";
    t.p.dialogAnswers = {file, file};
    ASSERT_TRUE(PresetStore(t.s, t.p));

    Panel back;
    // These fields are not in the file. They get values a fresh panel does not have, so a load
    // that reset the whole state would be noticed below.
    back.s.recorded = true;
    back.s.drag.knobOffset = 77;
    back.s.drag.what = Drag::Window;
    back.p.dialogAnswers = {file};
    ASSERT_TRUE(PresetLoad(back.s, back.p));
    EXPECT_EQ(PresetFromState(back.s), PresetFromState(t.s));
    // What the file does not hold stays as it was.
    EXPECT_TRUE(back.s.recorded);
    EXPECT_EQ(back.s.drag.knobOffset, 77);
    EXPECT_EQ(back.s.drag.what, Drag::Window);
    EXPECT_EQ(back.s.previewPath, "/w/vocoder.tmp");
    EXPECT_TRUE(back.p.messages.empty());
  }
}

TEST(PresetLoad, ReadsOriginalLfAndUnendedFiles) {
  Preset expected;
  expected.modulatorPath = " /m.wav";
  expected.carrierPath = "/c.wav";
  expected.knobs[0].value = 3000;  // no knob gives it; taken as it is
  expected.knobs[1].value = -5;
  expected.knobs[2].value = 7;
  expected.knobs[0].position = 405;
  expected.knobs[1].position = 0;
  expected.knobs[2].position = 800;
  expected.litKnob = 2;
  expected.display = "124";
  struct Row {
    const char* name;
    std::string bytes;
  };
  // Each bar stands for a line end. There is none after the last line, so join alone gives an
  // unended file and the rows that want an ended one add it themselves.
  const std::string body = " /m.wav|/c.wav| 3000 |-5 | 7 | 800 | 0 | 1600 | 405 | 0 | 800 | 2 |124";
  auto join = [&](const std::string& end) {
    std::string out;
    for (char c : body) out += c == '|' ? end : std::string(1, c);
    return out;
  };
  const Row rows[] = {
      {"CR LF, blanks around numbers", join("\r\n") + "\r\n"},
      {"LF only", join("\n") + "\n"},
      {"mixed line ends",
       " /m.wav\n/c.wav\r\n 3000 \n-5 \r\n 7 \n 800 \r\n 0 \n 1600 \r\n"
       " 405 \n 0 \r\n 800 \n 2 \r\n124\n"},
      {"last line without a line end", join("\r\n")},
      {"blanks and tabs, sign, leading zeros",
       " /m.wav\r\n/c.wav\r\n\t+3000\t\r\n  -005\r\n7\r\n 800 \r\n -0 \r\n 1600 \r\n 405 \r\n"
       " 0 \r\n 800 \r\n 2 \r\n124\r\n"},
      {"anything after line 13 is ignored", join("\r\n") + "\r\nextra\r\n 99999 \r\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const Result<Preset> got = ParsePresetText(r.bytes);
    ASSERT_TRUE(got.ok()) << got.reason();
    EXPECT_EQ(*got, expected);
  }
}

TEST(PresetLoad, OddChunkLengthGoesToTheEngineAsItIs) {
  Scratch dir;
  Panel t;
  const std::string file = dir / "odd.ovp";
  WriteBytes(file, WithLine3(" 3000 "));
  t.p.dialogAnswers = {file};
  ASSERT_TRUE(PresetLoad(t.s, t.p));
  EXPECT_EQ(t.s.knobs[0].value, 3000);
  EXPECT_EQ(KnobFace(t.s, 1), 800);
  EXPECT_TRUE(LampLit(t.s, 1));
  SetupState setup;
  setup.enginePath = "/opt/vocoder";
  ASSERT_TRUE(Record(t.s, setup, t.p));
  ASSERT_EQ(t.p.launches.size(), 1u);
  // The engine gets the bare number, without the blanks that surround it in the file.
  EXPECT_EQ(t.p.launches[0].argv[3], "3000");
}

TEST(PresetParse, NumberLines) {
  struct Row {
    std::string line;
    bool ok;
    Int16 value;        // when ok
    const char* fault;  // when not
  };
  // Range is judged on the number's value, not on its count of digits: twenty-four digits that
  // come to 1 are accepted, while 32768 is one too many. Anything left over after the digits, such
  // as the ".5" in "1.5", refuses the line; it is not cut down to 1.
  const Row rows[] = {
      {" 1024 ", true, 1024, nullptr},
      {"1024", true, 1024, nullptr},
      {"-32768 ", true, -32768, nullptr},
      {" 32767 ", true, 32767, nullptr},
      {"+7", true, 7, nullptr},
      {"\t 0042 \t", true, 42, nullptr},
      {"-0", true, 0, nullptr},
      {" 000000000000000000000001 ", true, 1, nullptr},
      {"", false, 0, texts::kPresetNumberEmpty},
      {"   \t ", false, 0, texts::kPresetNumberEmpty},
      {"abc", false, 0, texts::kPresetNoNumber},
      {"12abc", false, 0, texts::kPresetNoNumber},
      {"1 2", false, 0, texts::kPresetNoNumber},
      {"1.5", false, 0, texts::kPresetNoNumber},
      {"1e3", false, 0, texts::kPresetNoNumber},
      {"0x10", false, 0, texts::kPresetNoNumber},
      {"-", false, 0, texts::kPresetNoNumber},
      {"+-1", false, 0, texts::kPresetNoNumber},
      {"- 1", false, 0, texts::kPresetNoNumber},
      {" 1024 \r", false, 0, texts::kPresetNoNumber},  // a CR alone is no line end
      {"40000", false, 0, texts::kPresetOutOfRange},
      {"-40000", false, 0, texts::kPresetOutOfRange},
      {"32768", false, 0, texts::kPresetOutOfRange},
      {"-32769", false, 0, texts::kPresetOutOfRange},
      {"99999999999999999999999999", false, 0, texts::kPresetOutOfRange},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE("line 3: [" + r.line + "]");
    const Result<Preset> got = ParsePresetText(WithLine3(r.line));
    ASSERT_EQ(got.ok(), r.ok) << got.reason();
    if (got.ok()) {
      EXPECT_EQ(got->knobs[0].value, r.value);
    } else {
      EXPECT_EQ(got.reason(), std::string("line 3 (Chunk Length)") + r.fault);
    }
  }
}

TEST(PresetParse, WriterOutputOfEveryKindOfNumberReadsBack) {
  for (int v : {-32768, -32767, -1000, -1, 0, 1, 9, 10, 255, 1024, 32767}) {
    const auto n = static_cast<Int16>(v);
    Preset p;
    p.knobs[2].value = n;
    p.litKnob = n;
    const Result<std::string> text = WritePresetText(p);
    ASSERT_TRUE(text.ok());
    const Result<Preset> back = ParsePresetText(*text);
    ASSERT_TRUE(back.ok()) << v << ": " << back.reason();
    EXPECT_EQ(*back, p) << v;
  }
  // A minus sign takes the place of the leading blank, so "-5 " and " 0 " are both three
  // characters long.
  EXPECT_EQ(PresetNumberLine(-5), "-5 ");
  EXPECT_EQ(PresetNumberLine(0), " 0 ");
}

// A file named on orvane's command line is refused as Preset Load refuses it: the same message,
// nothing changed, and no dialog.
void ExpectRefusedWhenNamed(const PanelState& before, const std::string& path,
                            const std::vector<std::string>& presetLoadMessages) {
  FakePlatform p;
  // The load works on a copy, so the state passed in stays as the yardstick for the comparison
  // after it.
  PanelState s = before;
  EXPECT_FALSE(PresetLoadFile(s, p, path));
  EXPECT_TRUE(s == before);
  EXPECT_EQ(p.messages, presetLoadMessages);
  EXPECT_TRUE(p.dialogs.empty());
}

TEST(PresetLoad, AFileNamedOnTheCommandLineLoadsAsFromTheDialog) {
  Scratch dir;
  const std::string file = dir / "from the shell.ovp";
  WriteBytes(file, WithLine3(" 2048 "));
  Panel dialog, named;
  // Loading does not touch this flag. It is set on both panels so that the comparison of the whole
  // states covers a value other than the default.
  dialog.s.recorded = named.s.recorded = true;
  dialog.p.dialogAnswers = {file};
  ASSERT_TRUE(PresetLoad(dialog.s, dialog.p));
  ASSERT_TRUE(PresetLoadFile(named.s, named.p, file));
  EXPECT_EQ(named.s.knobs[0].value, 2048);
  EXPECT_EQ(named.s.modulatorPath, "/m.wav");
  EXPECT_TRUE(named.s == dialog.s);
  EXPECT_TRUE(named.p.dialogs.empty());
  EXPECT_TRUE(named.p.messages.empty());
}

// Every refusal names its cause and leaves the whole panel as it was: in particular the numbers
// before the faulty line are not taken.
TEST(PresetLoad, MalformedFilesAreRefusedWhole) {
  // Gives the first count lines of a good file, each with its line end; count may not exceed 13,
  // the size of the array. The numbers differ from the start-up values, so a load that took some
  // of them before it met the fault would change the panel.
  auto lines = [](int count) {
    const std::string all[] = {"/m.wav", "/c.wav", " 3000 ", " 1 ", " 2 ", " 0 ",  " 0 ",
                               " 0 ",    " 0 ",    " 0 ",    " 0 ", " 3 ", "shown"};
    std::string out;
    for (int i = 0; i < count; ++i) out += all[i] + "\r\n";
    return out;
  };
  struct Row {
    const char* name;
    std::string bytes;
    std::string reason;
  };
  const Row rows[] = {
      {"empty", "", "the file is empty"},
      {"12 lines", lines(12), "the file has only 12 of its 13 lines"},
      {"one line", "/m.wav", "the file has only 1 of its 13 lines"},
      {"only line ends", "\r\n\r\n\r\n", "the file has only 3 of its 13 lines"},
      {"abc on a number line", WithLine3("abc"), "line 3 (Chunk Length) holds no whole number"},
      {"40000", WithLine3(" 40000 "),
       "line 3 (Chunk Length) holds a number outside -32768 to 32767"},
      {"-40000", WithLine3("-40000 "),
       "line 3 (Chunk Length) holds a number outside -32768 to 32767"},
      {"empty number line", WithLine3(""), "line 3 (Chunk Length) is empty"},
      {"fault on the last number line", lines(11) + "lamp\r\nshown\r\n",
       "line 12 (lit lamp) holds no whole number"},
      {"a face line is checked too, though the face follows the position",
       "/m.wav\n/c.wav\n 256 \n 0 \n 1 \n 0 \n face \n 0 \n 0 \n 0 \n 0 \n 0 \nx\n",
       "line 7 (knob 2 face) holds no whole number"},
      {"a NUL byte in the modulator path", std::string("/m.wav\0.txt", 11) + lines(13).substr(6),
       "line 1 (modulator path) holds a NUL byte, which no path can"},
      {"a NUL byte in the carrier path",
       lines(1) + std::string("/c.wav\0", 7) + lines(13).substr(14),
       "line 2 (carrier path) holds a NUL byte, which no path can"},
      {"fault after good lines, knob 2 position",
       "/m.wav\n/c.wav\n 256 \n 0 \n 1 \n 0 \n 0 \n 0 \n 0 \n 1.5 \n 0 \n 0 \nx\n",
       "line 10 (knob 2 position) holds no whole number"},
  };
  Scratch dir;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string file = dir / "bad.ovp";
    WriteBytes(file, r.bytes);
    Panel t;
    // Values other than the defaults, so that a refusal which reset the panel would not pass for
    // one that left it alone.
    t.s.modulatorPath = "/before.wav";
    t.s.recorded = true;
    const PanelState before = t.s;
    t.p.dialogAnswers = {file};
    EXPECT_FALSE(PresetLoad(t.s, t.p));
    EXPECT_TRUE(t.s == before);
    EXPECT_EQ(t.p.messages, std::vector<std::string>{texts::kPresetNotRead + r.reason});
    // The same file again without a dialog. The messages passed on were checked just above, so
    // both ways in are held to the same text.
    ExpectRefusedWhenNamed(before, file, t.p.messages);
  }
}

TEST(PresetLoad, UnreadableFilesAreRefusedWithTheSystemsReason) {
  Scratch dir;
  const std::string fifo = dir / "pipe.ovp";
  // Opening a pipe that has no writer normally blocks, and /dev/zero has no end. A load that read
  // before checking the kind of file would hang here.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = dir / "big.ovp";
  // The file starts with thirteen good lines, and what follows them would be ignored, so its size
  // is the only ground for refusing it. It is over the limit by the length of those lines.
  WriteBytes(big, kStartUpFile + std::string(kPresetMaxBytes, 'x'));
  const std::string zero = dir / "zero.ovp";
  ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
  struct Row {
    std::string path;
    std::string reason;
  };
  const Row rows[] = {
      {dir / "missing.ovp", files::ShownPath(dir / "missing.ovp") + ": No such file or directory"},
      {dir / "no folder/x.ovp", files::ShownPath(dir / "no folder/x.ovp") + ": No such file or directory"},
      {dir / "", files::ShownPath(dir / "") + ": it is not a regular file"},
      {fifo, files::ShownPath(fifo) + ": it is not a regular file"},
      {zero, files::ShownPath(zero) + ": it is not a regular file"},
      {big, files::ShownPath(big) + ": the file is larger than 1 MiB"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    Panel t;
    const PanelState before = t.s;
    t.p.dialogAnswers = {r.path};
    EXPECT_FALSE(PresetLoad(t.s, t.p));
    EXPECT_TRUE(t.s == before);
    EXPECT_EQ(t.p.messages, std::vector<std::string>{texts::kPresetNotRead + r.reason});
    ExpectRefusedWhenNamed(before, r.path, t.p.messages);
  }
}

TEST(PresetStore, ReplacesAnExistingFileKeepingItsModeAndLinks) {
  Scratch dir;
  Panel t;
  const std::string real = dir / "real.ovp";
  const std::string link = dir / "link.ovp";
  // Longer than the 78 bytes that replace it, so a write that did not cut the file would leave an
  // old tail behind.
  WriteBytes(real,
             "old contents, much longer than thirteen short lines would ever need to be......"
             "..........................................................................");
  // Not the mode a new file would get under the common umask 022, which is 0644, so a replacement
  // that lost the old mode would show.
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  ASSERT_EQ(symlink("real.ovp", link.c_str()), 0);
  t.p.dialogAnswers = {link};
  ASSERT_TRUE(PresetStore(t.s, t.p));
  EXPECT_EQ(ReadBytes(real), kStartUpFile);
  struct stat st;
  // lstat looks at the link itself, stat further down at the file behind it. The store has to
  // follow the link and write its target; replacing the link with a regular file would leave
  // real.ovp with its old contents.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"link.ovp", "real.ovp"}));
}

TEST(PresetStore, NewFileGetsTheUsualPermissions) {
  Scratch dir;
  Panel t;
  // A new file starts from 0666, and the umask 027 takes away the group's write bit and all bits
  // for others, which leaves 0640. The umask belongs to the whole process, so it is put back
  // before the first ASSERT, which would leave the test at once on failure.
  const mode_t old = umask(027);
  const std::string file = dir / "new.ovp";
  t.p.dialogAnswers = {file};
  const bool stored = PresetStore(t.s, t.p);
  umask(old);
  ASSERT_TRUE(stored);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A failed write reports the reason, leaves the earlier file as it was and no temporary file.
TEST(PresetStore, FailuresLeaveTheEarlierFileAndNoLitter) {
  Scratch dir;
  const std::string file = dir / "keep.ovp";
  // Both stay in the folder for all rows, which is why every row expects three names at the end,
  // not just the kept file.
  ASSERT_EQ(mkfifo((dir / "pipe.ovp").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/null", (dir / "null.ovp").c_str()), 0);
  const std::string earlier = "the earlier preset";
  struct Row {
    const char* name;
    std::string path;
    std::string modulator;
    bool limitFileSize;
    std::string reason;
  };
  // Two rows fail on paths other than the kept file or before the disk is touched, but all are
  // held to the same result. A folder is refused here with the system's own words, where a load
  // says it is not a regular file.
  const Row rows[] = {
      {"folder missing", dir / "none/x.ovp", "/m.wav", false,
       files::ShownPath(dir / "none/x.ovp") + ": No such file or directory"},
      {"name is a folder", dir / "", "/m.wav", false, files::ShownPath(dir / "") + ": Is a directory"},
      {"disk refuses the bytes", file, "/m.wav", true, files::ShownPath(file) + ": File too large"},
      {"a path with a line feed", file, "/m\n.wav", false,
       "the modulator path holds a line break, which a preset line cannot keep"},
      {"a named pipe", dir / "pipe.ovp", "/m.wav", false,
       files::ShownPath(dir / "pipe.ovp") + ": it is not a regular file"},
      {"a link to a device", dir / "null.ovp", "/m.wav", false,
       files::ShownPath(dir / "null.ovp") + ": it is not a regular file"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Written afresh for each row, so one row's damage could not carry over into the next.
    WriteBytes(file, earlier);
    Panel t;
    t.s.modulatorPath = r.modulator;
    t.p.dialogAnswers = {r.path};
    bool stored;
    if (r.limitFileSize) {
      // Files of this process may not grow beyond a few bytes: the write fails part-way.
      const support::FileSizeLimit limit(20);
      stored = PresetStore(t.s, t.p);
    } else {
      stored = PresetStore(t.s, t.p);
    }
    EXPECT_FALSE(stored);
    EXPECT_EQ(t.p.messages, std::vector<std::string>{texts::kPresetNotWritten + r.reason});
    EXPECT_EQ(ReadBytes(file), earlier);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"keep.ovp", "null.ovp", "pipe.ovp"}));
    EXPECT_TRUE(support::IsLink(dir / "null.ovp"));
  }
}

// Random damage to a good file: every result is either a preset that writes and reads back the
// same, or a refusal with a reason. (The fuzz target explores the same property without
// bounds.)
TEST(PresetParse, DamagedFilesAreReadOrRefusedCleanly) {
  // The seed is fixed, so every run makes the same damage and a failure can be repeated.
  std::mt19937 gen(20261222);
  const std::string alphabet = " \t\r\n+-0123456789abc\xff";
  int accepted = 0, refused = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string bytes = kStartUpFile;
    const int edits = 1 + static_cast<int>(gen() % 4);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      // Taken from the present size, since earlier edits may have made the text longer or shorter;
      // the loop's condition keeps the divisor above zero.
      const size_t at = gen() % bytes.size();
      const char c = alphabet[gen() % alphabet.size()];
      switch (gen() % 3) {
        case 0:
          bytes[at] = c;
          break;
        case 1:
          bytes.insert(bytes.begin() + static_cast<long>(at), c);
          break;
        default:
          // Takes out one to three bytes. Near the end erase stops at the last byte, so the count
          // may run past it.
          bytes.erase(at, 1 + gen() % 3);
          break;
      }
    }
    const Result<Preset> got = ParsePresetText(bytes);
    if (got.ok()) {
      ++accepted;
      // A preset the writer refuses still counts as accepted; only those it can write are read
      // back and compared.
      if (const Result<std::string> text = WritePresetText(*got); text.ok()) {
        const Result<Preset> again = ParsePresetText(*text);
        ASSERT_TRUE(again.ok()) << again.reason();
        ASSERT_EQ(*again, *got);
      }
    } else {
      ++refused;
      ASSERT_FALSE(got.reason().empty());
    }
  }
  // The damage is mild enough that both outcomes occur often.
  EXPECT_GT(accepted, 1000);
  // Both bounds are far below the 20000 rounds. They only make sure that neither branch above goes
  // nearly untested.
  EXPECT_GT(refused, 1000);
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// The presets stored or loaded last, for the panel's menu: newest first, each once, at most
// eight, full paths, kept in the user's settings; a refused file is not remembered.
TEST(RecentPresets, TheLastEightStoredOrLoadedNewestFirst) {
  Scratch dir;
  Panel t;
  // Names without a folder are completed from here; "p8.ovp" below becomes the full path in the
  // scratch folder.
  t.p.currentDirectory = dir.path();
  for (int i = 0; i < 10; ++i) {
    t.p.dialogAnswers = {dir / ("p" + std::to_string(i) + ".ovp")};
    ASSERT_TRUE(PresetStore(t.s, t.p));
  }
  std::vector<std::string> expected;
  // Ten files were stored, p0 to p9. The list holds eight, so p0 and p1 have dropped off and it
  // runs from p9 down to p2.
  for (int i = 9; i >= 2; --i) expected.push_back(dir / ("p" + std::to_string(i) + ".ovp"));
  EXPECT_EQ(RecentPresets(t.p), expected);

  // Loading one brings it to the front, once; a name relative to the current folder (as the
  // command line may give it) is kept whole.
  ASSERT_TRUE(PresetLoadFile(t.s, t.p, dir / "p4.ovp"));
  // After the load of p4 the list runs p4, p9, p8, p7 and so on. This call moves p8 to the front,
  // which gives p8, p4, p9, p7, p6, p5, p3, p2: still eight, as both were moved and not added.
  RememberRecentPreset(t.p, "p8.ovp");
  const std::vector<std::string> recent = RecentPresets(t.p);
  ASSERT_EQ(recent.size(), kRecentPresets);
  EXPECT_EQ(recent[0], dir / "p8.ovp");
  EXPECT_EQ(recent[1], dir / "p4.ovp");
  EXPECT_EQ(recent[2], dir / "p9.ovp");
  EXPECT_EQ(std::count(recent.begin(), recent.end(), dir / "p4.ovp"), 1);

  // Not remembered: a file refused, a path that a line cannot keep.
  support::WriteBytes(dir / "broken.ovp", "/m.wav\r\n");
  // One line of thirteen, so the load refuses it before anything is remembered.
  EXPECT_FALSE(PresetLoadFile(t.s, t.p, dir / "broken.ovp"));
  RememberRecentPreset(t.p, dir / "two\nlines.ovp");
  EXPECT_EQ(RecentPresets(t.p), recent);
  // Kept in the settings, where the next start finds them.
  FakePlatform next;
  // Only the settings are handed over, so a list kept anywhere else in the first platform would be
  // missing here.
  next.settings = t.p.settings;
  EXPECT_EQ(RecentPresets(next), recent);
}

}  // namespace
}  // namespace orvane

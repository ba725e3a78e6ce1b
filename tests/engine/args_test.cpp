// The command line: six arguments after the options, strict numbers, limits with a note,
// refusals with a reason.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "engine/arguments.h"

namespace orvane::engine {
namespace {

using Kind = Parsed::Kind;

std::vector<std::string> Args(const std::string& length, const std::string& overlap,
                              const std::string& bands) {
  return {"m.wav", "c.wav", length, overlap, bands, "out.wav"};
}

struct Accepted {
  std::vector<std::string> args;
  int length, overlap, bands;
  size_t notes;
};

TEST(ParseArgs, AcceptsEveryKnobCombinationAndLimitsWhatIsOutOfReach) {
  const Accepted cases[] = {
      {Args("1024", "124", "32"), 1024, 124, 32, 0},
      {Args("256", "512", "128"), 256, 128, 128, 1},  // overlap limited to half
      {Args("256", "0", "16"), 256, 64, 16, 1},       // raised to 64 samples
      {Args("2048", "0", "8"), 2048, 128, 8, 1},      // raised to a sixteenth
      {Args("4096", "512", "128"), 4096, 512, 128, 0},
      {Args("3000", "124", "32"), 3000, 187, 32, 1},
      {Args("16", "8", "9"), 16, 8, 9, 0},   // 9 bins: one band each
      {Args("16", "0", "10"), 16, 8, 9, 2},  // half of the chunk; no more bands than bins
      {Args("65536", "32768", "1"), 65536, 32768, 1, 0},
      {Args("0016", "008", "01"), 16, 8, 1, 0},  // leading zeros are still decimal
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.args[2] + "/" + c.args[3] + "/" + c.args[4]);
    const Parsed p = ParseArgs(c.args);
    ASSERT_EQ(p.kind, Kind::kRun) << p.error;
    EXPECT_EQ(p.request.modulator, "m.wav");
    EXPECT_EQ(p.request.carrier, "c.wav");
    EXPECT_EQ(p.request.output, "out.wav");
    EXPECT_EQ(p.request.settings.chunk_length, c.length);
    EXPECT_EQ(p.request.settings.chunk_overlap, c.overlap);
    EXPECT_EQ(p.request.settings.band_count, c.bands);
    EXPECT_EQ(p.notes.size(), c.notes);
  }
}

// The rule the panel shows (engine/overlap_rule.h) is the one the command line applies, for
// every value the panel's knobs give and for lengths only a preset gives.
TEST(ParseArgs, AppliesTheSharedOverlapRule) {
  for (int length : {16, 100, 256, 512, 1024, 2048, 3000, 4096}) {
    for (int overlap = 0; overlap <= 600; ++overlap) {
      const Parsed p = ParseArgs(Args(std::to_string(length), std::to_string(overlap), "8"));
      ASSERT_EQ(p.kind, Kind::kRun) << p.error;
      ASSERT_EQ(p.request.settings.chunk_overlap, dsp::OverlapUsed(length, overlap))
          << length << "/" << overlap;
    }
  }
}

struct Refused {
  std::vector<std::string> args;
  std::string reason;  // a piece of the message
};

// Each command line is refused, its message holding the case's reason.
void ExpectEachRefused(std::span<const Refused> cases) {
  for (const Refused& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    const Parsed p = ParseArgs(c.args);
    EXPECT_EQ(p.kind, Kind::kError);
    EXPECT_NE(p.error.find(c.reason), std::string::npos) << p.error;
  }
}

TEST(ParseArgs, RefusesBadCommandLinesWithAReason) {
  const Refused cases[] = {
      {{}, "expected 6 arguments, got 0"},
      {{"m.wav", "c.wav", "1024", "124", "32"}, "expected 6 arguments, got 5"},
      {{"m.wav", "c.wav", "1024", "124", "32", "o.wav", "x"}, "expected 6 arguments, got 7"},
      {Args("abc", "124", "32"), "CHUNK_LENGTH: not a whole number: \"abc\""},
      {Args("1024", "12.5", "32"), "CHUNK_OVERLAP: not a whole number"},
      {Args("1024", "124", "32x"), "BAND_COUNT: not a whole number"},
      {Args("+1024", "124", "32"), "CHUNK_LENGTH: not a whole number"},
      {Args(" 1024", "124", "32"), "CHUNK_LENGTH: not a whole number"},
      {Args("1e3", "124", "32"), "CHUNK_LENGTH: not a whole number"},
      {Args("", "124", "32"), "CHUNK_LENGTH: not a whole number"},
      {Args("-", "124", "32"), "CHUNK_LENGTH: not a whole number"},
      {Args("99999999999", "124", "32"), "CHUNK_LENGTH: not a whole number"},
      {Args("0", "124", "32"), "CHUNK_LENGTH: must be from 16 to 65536, not 0"},
      {Args("-5", "124", "32"), "CHUNK_LENGTH: must be from 16 to 65536, not -5"},
      {Args("15", "0", "1"), "CHUNK_LENGTH: must be from 16 to 65536, not 15"},
      {Args("65537", "0", "1"), "CHUNK_LENGTH: must be from 16 to 65536, not 65537"},
      {Args("1024", "-5", "32"), "CHUNK_OVERLAP: must be 0 or more, not -5"},
      {Args("1024", "124", "0"), "BAND_COUNT: must be 1 or more, not 0"},
      {Args("1024", "124", "-5"), "BAND_COUNT: must be 1 or more, not -5"},
      {{"--frobnicate", "m.wav", "c.wav", "1024", "124", "32", "o.wav"}, "--frobnicate"},
  };
  ExpectEachRefused(cases);
}

TEST(ParseArgs, HelpAndVersionAreOptionsOnlyOnTheirOwn) {
  EXPECT_EQ(ParseArgs({"--help"}).kind, Kind::kHelp);
  EXPECT_EQ(ParseArgs({"-h"}).kind, Kind::kHelp);
  EXPECT_EQ(ParseArgs({"--version"}).kind, Kind::kVersion);
  // Beside other arguments they are mistakes, named as such, with the usage line to help.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"m.wav", "--version"}, {"--help", "m.wav"}, {"-h", "m.wav", "c.wav"}}) {
    const Parsed p = ParseArgs(args);
    ASSERT_EQ(p.kind, Kind::kError);
    EXPECT_TRUE(p.usage);
    EXPECT_NE(p.error.find("an option only on its own"), std::string::npos) << p.error;
  }
  // A number's fault is the reason itself: no usage line.
  EXPECT_FALSE(ParseArgs(Args("-5", "124", "32")).usage);
  EXPECT_TRUE(ParseArgs({"m.wav"}).usage);
}

TEST(ParseArgs, WithSixArgumentsEveryArgumentIsAFileOrANumber) {
  // Files named like options: a modulator or carrier "--help" is a file, never a request for
  // help (the panel passes whatever path the user picked).
  const std::vector<std::vector<std::string>> cases = {
      {"--help", "--version", "1024", "124", "32", "-h"},
      {"--version", "c.wav", "1024", "124", "32", "--help"},
      {"--", "--help", "-5", "1024", "124", "32", "-h"},  // "--" may lead the six
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const Parsed p = ParseArgs(args);
    ASSERT_EQ(p.kind, Kind::kRun) << p.error;
    const size_t first = args.size() - 6;
    EXPECT_EQ(p.request.modulator, args[first]);
    EXPECT_EQ(p.request.carrier, args[first + 1]);
    EXPECT_EQ(p.request.output, args[first + 5]);
  }
  // A negative number is a number, not an option, wherever it stands.
  EXPECT_EQ(ParseArgs(Args("1024", "-1", "32")).kind, Kind::kError);
  EXPECT_NE(ParseArgs(Args("1024", "-1", "32")).error.find("CHUNK_OVERLAP"), std::string::npos);
}

// The settings the panel has no knob for are options before the six arguments, by their rows'
// symbols; left out, each is its row's default; with six arguments alone there are none.
TEST(ParseArgs, TakesTheMusiciansControlsAsOptionsBeforeTheSixArguments) {
  struct Case {
    std::vector<std::string> options;
    double dry, gain, envelope;
  };
  const Case cases[] = {
      {{}, 0, 0, 0},
      {{"--dry", "30"}, 30, 0, 0},
      {{"--dry=12.5", "--output-gain", "-6", "--envelope-time", "80"}, 12.5, -6, 80},
      {{"--envelope-time=0.5", "--output-gain=+3"}, 0, 3, 0.5},
      {{"--output-gain", "-60", "--dry", "100", "--envelope-time", "5000"}, 100, -60, 5000},
      {{"--dry", "0", "--"}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    for (const std::string& a : Args("2048", "124", "64")) args.push_back(a);
    std::string joined;
    for (const std::string& a : args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    const Parsed p = ParseArgs(args);
    ASSERT_EQ(p.kind, Kind::kRun) << p.error;
    EXPECT_EQ(p.request.modulator, "m.wav");
    EXPECT_EQ(p.request.output, "out.wav");
    EXPECT_EQ(p.request.settings.chunk_length, 2048);
    EXPECT_EQ(p.request.settings.band_count, 64);
    EXPECT_EQ(p.request.settings.dry, c.dry);
    EXPECT_EQ(p.request.settings.output_gain, c.gain);
    EXPECT_EQ(p.request.settings.envelope_time, c.envelope);
  }
  const dsp::Settings defaults;
  const Parsed plain = ParseArgs(Args("1024", "124", "32"));
  ASSERT_EQ(plain.kind, Kind::kRun);
  EXPECT_EQ(plain.request.settings, defaults);
  // Six arguments that look like options are files.
  const Parsed files = ParseArgs({"--dry", "50", "1024", "124", "32", "o.wav"});
  ASSERT_EQ(files.kind, Kind::kRun) << files.error;
  EXPECT_EQ(files.request.modulator, "--dry");
  EXPECT_EQ(files.request.settings, defaults);
}

TEST(ParseArgs, RefusesABadOptionWithAReason) {
  auto with = [](std::vector<std::string> options) {
    for (const std::string& a : Args("1024", "124", "32")) options.push_back(a);
    return options;
  };
  const Refused cases[] = {
      {with({"--dry", "101"}), "--dry: must be from 0 to 100, not 101"},
      {with({"--dry=-1"}), "--dry: must be from 0 to 100, not -1"},
      {with({"--output-gain", "25"}), "--output-gain: must be from -60 to 24, not 25"},
      {with({"--envelope-time", "-3"}), "--envelope-time: must be from 0 to 5000, not -3"},
      {with({"--dry", "abc"}), "--dry: not a number: \"abc\""},
      {with({"--dry", "1e3"}), "--dry: not a number"},
      {with({"--dry", "nan"}), "--dry: not a number"},
      {with({"--dry="}), "--dry: not a number"},
      {with({"--dry", "."}), "--dry: not a number"},
      {with({"--dry", "5", "--dry", "6"}), "--dry: given twice"},
      {with({"--mix", "50"}), "--mix: unknown option"},
      {with({"--chunk-length", "50"}), "--chunk-length: unknown option"},
      {{"--dry", "m.wav", "c.wav", "1024", "124", "32", "o.wav"}, "--dry: not a number: \"m.wav\""},
      {{"--dry", "5", "m.wav", "c.wav", "1024", "124", "32"}, "expected 6 arguments, got 5"},
  };
  ExpectEachRefused(cases);
}

TEST(ParseWholeNumber, TakesOnlyPlainDecimalIntegersInRange) {
  int v = 0;
  EXPECT_TRUE(ParseWholeNumber("-2147483648", &v));
  EXPECT_EQ(v, -2147483648);
  EXPECT_TRUE(ParseWholeNumber("2147483647", &v));
  EXPECT_FALSE(ParseWholeNumber("2147483648", &v));
  EXPECT_FALSE(ParseWholeNumber("--5", &v));
  EXPECT_FALSE(ParseWholeNumber("5 ", &v));
  EXPECT_FALSE(ParseWholeNumber("0x10", &v));
}

}  // namespace
}  // namespace orvane::engine

// What the loader maps before the program runs: the libraries that are opened when first
// needed (network transfers, TLS, the spoken search's codecs, decoders, the sound card, the
// voice, PDF, POCO's JSON and XML with expat, the recorder's MP3 encoder) stay out of the
// start.
#include "testsupport/build_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

TEST(StartupLibraries, TheProgramMapsNoLibraryThatIsOpenedWhenFirstNeeded)
{
  const std::filesystem::path program = std::filesystem::path(build_paths::buildPath("VOCAMOR_BINARY_DIR")) / "vocamor";
  ASSERT_TRUE(std::filesystem::exists(program)) << program << " is built with the whole tree";
  // What ldd prints: the loader lists the objects it maps and stops before running anything.
  const std::string command = "LD_TRACE_LOADED_OBJECTS=1 '" + program.string() + "' 2>&1";
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_NE(pipe, nullptr);
  std::string listing;
  char block[4096];
  for (size_t got; (got = std::fread(block, 1, sizeof block, pipe.get())) > 0;) listing.append(block, got);
  ASSERT_NE(listing.find("libplatform_curlext.so"), std::string::npos) << listing;
  for (const char* absent : {"libcurl", "libssl", "libcrypto", "libgnutls", "libgssapi", "libldap", "libFLAC",
                             "libwebrtc_audio_processing", "libavformat", "libavcodec", "libportaudio", "libespeak-ng",
                             "libpoppler", "libPoco", "libexpat", "libshine"}) {
    EXPECT_EQ(listing.find(absent), std::string::npos) << absent << " is mapped at start:\n" << listing;
  }
}

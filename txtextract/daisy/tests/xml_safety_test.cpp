// Books are copied from anywhere: their XML must not reach the network, read other files
// through entities or DTDs, or expand entities.
#include "txtextract/daisy/tests/daisy_books.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace xml_safety_test {

using namespace daisy_books;

namespace {

// A listening socket on the loopback address; tells whether anyone connected to it.
class cListener {
public:
  // The port is left at 0 for bind, so the kernel picks a free one and test runs side by side do
  // not collide. SOCK_NONBLOCK matters later: without it connected() would hang when nobody had
  // called.
  cListener()
  {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The steps run in this order and stop at the first failure. getsockname comes last and
    // overwrites the address with the port the kernel chose. ADD_FAILURE is used because an ASSERT
    // contains a return with a value, which a constructor does not allow.
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_fd, 8) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      ADD_FAILURE() << "no loopback listener";
    m_port = ntohs(address.sin_port);
  }
  ~cListener()
  {
    if (m_fd >= 0) ::close(m_fd);
  }
  // A copy would close the same descriptor a second time.
  cListener(const cListener&) = delete;
  cListener& operator=(const cListener&) = delete;

  // The numeric host spares a name lookup, so a fetch would reach the listener even where no
  // resolver works.
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + "/" + path; }

  // A connection made during the conversion is queued by the kernel by the time it returned.
  bool connected() const
  {
    // With an empty queue accept returns -1 at once. Each call takes one connection off the queue,
    // so a second call tells only of a further one.
    const int client = ::accept(m_fd, nullptr, nullptr);
    if (client < 0) return false;
    ::close(client);
    return true;
  }

private:
  int m_fd = -1;
  int m_port = 0;
};

// A DOCTYPE with an internal subset that declares entities from a file and from the network.
std::string hostileDoctype(const std::string& root, const cListener& listener, const std::string& secretPath)
{
  // Offers several ways out of the document: an external DTD, general entities from disk and
  // network, and a parameter entity. The path must begin with a slash, as only two slashes precede
  // it here. The root argument should be the name of the document's root element.
  return "<!DOCTYPE " + root + " PUBLIC \"-//Hostile//DTD x//EN\" \"" + listener.url("remote.dtd") +
         "\" [\n<!ENTITY file SYSTEM \"file://" + secretPath + "\">\n<!ENTITY net SYSTEM \"" + listener.url("entity") +
         "\">\n<!ENTITY passwd SYSTEM \"file:///etc/passwd\">\n<!ENTITY % remote SYSTEM \"" + listener.url("pe.dtd") +
         "\">\n]>\n";
}

}  // namespace

TEST(DaisyXmlSafety, Daisy202ExternalEntitiesAndDtdsAreNeitherFetchedNorExpanded)
{
  const cBookRoot root;
  const cListener listener;
  // The file really exists, so an entity that was resolved would bring its marker text into the
  // label.
  const std::string secret = root.writeFile("/Internal Card/RUNTIME/secret.txt", "SECRET-CONTENT");
  root.put("a.smil", daisy202SmilA());
  std::string ncc = nccHtml(nccItem("h1", "a.smil#t1", "One &file; &net; &passwd; two"));
  const size_t doctype = ncc.find("<!DOCTYPE");
  // Everything from the old DOCTYPE up to the root element is replaced, because a document may
  // have only one DOCTYPE.
  ncc.replace(doctype, ncc.find("<html") - doctype, hostileDoctype("html", listener, secret));
  root.put("ncc.html", ncc);

  const Conversion conversion = convert(kNccPath, kNavFile);
  // The book still has to convert: unresolved entities cost their text, not the whole conversion.
  ASSERT_EQ(conversion.result, 1) << conversion.error;
  const std::string label = root.navFile().label(0);
  // "SECRET" would come from the planted file and "root:" from the system's password file, so the
  // two checks cover both file entities.
  EXPECT_EQ(label.find("SECRET"), std::string::npos) << label;
  EXPECT_EQ(label.find("root:"), std::string::npos) << label;
  // Text before the first entity must survive; what follows it is left open.
  EXPECT_EQ(label.substr(0, 4), "One ");
  // Asked only after the conversion, since an earlier call could not see its connections.
  EXPECT_FALSE(listener.connected());
}

TEST(DaisyXmlSafety, Daisy3FilesNeitherFetchNorExpand)
{
  const cBookRoot root;
  const cListener listener;
  const std::string secret = root.writeFile("/Internal Card/RUNTIME/secret.txt", "SECRET-CONTENT");
  // Writes a complete book first; the navigation file and the first SMIL are then overwritten with
  // altered copies.
  writeDaisy3Book(root);
  std::string ncxContent = ncx(navPoint("n1", "chapter", "1", "One &file; &net; &passwd;", "s1.smil#p1"));
  const size_t doctype = ncxContent.find("<!DOCTYPE");
  ncxContent.replace(doctype, ncxContent.find("<ncx ") - doctype, hostileDoctype("ncx", listener, secret));
  root.put("book.ncx", ncxContent);
  std::string smil = daisy3SmilOne();
  // A stylesheet instruction is one more reference that a parser might follow. It goes before the
  // root element, where such instructions belong.
  smil.insert(smil.find("<smil "), "<?xml-stylesheet href=\"" + listener.url("style.xsl") + "\"?>\n");
  root.put("s1.smil", smil);

  const Conversion conversion = convert(kOpfPath, kNavFile);
  ASSERT_EQ(conversion.result, 1) << conversion.error;
  const std::string label = root.navFile().label(0);
  EXPECT_EQ(label.find("SECRET"), std::string::npos) << label;
  EXPECT_EQ(label.find("root:"), std::string::npos) << label;
  // Stops before the blank after "One", so the test does not depend on whether trailing blanks are
  // kept.
  EXPECT_EQ(label.substr(0, 3), "One");
  EXPECT_FALSE(listener.connected());
}

TEST(DaisyXmlSafety, EntitiesOfTheDocumentAreNeitherExpandedNorMultiplied)
{
  struct Case {
    int levels;  // entity k holds ten references to entity k - 1
    bool read;   // libxml2 refuses a document whose entities would grow too far
  };
  // The text grows tenfold a level: "laugh" is 5 bytes at level 0, 50 at level 1 and 5 * 10^9 at
  // level 9. The first two are read without expanding, the last is refused.
  const Case cases[] = {{0, true}, {1, true}, {9, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levels);
    const cBookRoot root;
    root.put("a.smil", daisy202SmilA());
    std::string entities = "<!ENTITY e0 \"laugh\">\n";
    // Each round refers only to the entity before it: e1 is "&e0;" ten times, e2 is "&e1;" ten
    // times. The document stays small however large its expansion would be.
    for (int i = 1; i <= c.levels; ++i) {
      const std::string previous = "&e" + std::to_string(i - 1) + ";";
      std::string value;
      for (int k = 0; k < 10; ++k) value += previous;
      entities += "<!ENTITY e" + std::to_string(i) + " \"" + value + "\">\n";
    }
    std::string ncc = nccHtml(nccItem("h1", "a.smil#t1", "One &e" + std::to_string(c.levels) + ";"));
    // The match starts at the quote that ends the DOCTYPE's last identifier; one further on is its
    // ">". The internal subset goes between the two.
    ncc.insert(ncc.find("\">\n<html") + 1, " [\n" + entities + "]");
    root.put("ncc.html", ncc);
    const Conversion conversion = convert(kNccPath, kNavFile);
    EXPECT_EQ(conversion.result, c.read ? 1 : 0) << conversion.error;
    if (c.read) {
      // Even the single harmless entity of level 0 leaves nothing behind in the label.
      EXPECT_EQ(root.navFile().label(0), "One ");
    } else {
      // Searching backwards from position 0 can match only at the start, so this tests for a
      // prefix; the detail after it is left open.
      EXPECT_EQ(conversion.error.rfind("Исключение в функции конверт дейзи ту бин. ", 0), 0u) << conversion.error;
    }
  }
}

}  // namespace xml_safety_test

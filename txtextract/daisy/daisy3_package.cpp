// The package file of a DAISY 3 book: its manifest names every file, its spine the SMIL files
// in reading order.
#include "txtextract/daisy/daisy3_reader.h"

#include "txtextract/daisy/daisy_paths.h"
#include "txtextract/daisy/daisy_texts.h"
#include "txtextract/daisy/daisy_xml.h"

#include <exception>
#include <unordered_map>

namespace {

constexpr const char* kNcxMediaType = "application/x-dtbncx+xml";

struct ManifestItem {
  std::string id;
  std::string href;
  std::string mediaType;
};

// Looks up title and publisher as the package's own check of its Dublin Core metadata; the
// values are not used, but a package whose metadata cannot be queried is refused.
bool checkDcMetadata(cDaisyXmlDocument& package, std::string& errorText)
{
  const xmlpp::Element* root = package.root();
  const xmlpp::Node* dcMetadata = nullptr;
  try {
    const xmlpp::NodeSet found = package.find(root, "./ns:metadata/ns:dc-metadata");
    if (found.empty()) return true;
    dcMetadata = found.front();
    // Prefixes in scope, not only those declared on the element: "dc" is often declared on the
    // package's root.
    package.bindNamespacesOf(dcMetadata, "nsmeta");
  } catch (const std::exception& e) {
    errorText = daisy_exception_text(eDaisyTextOpfException1, e.what());
    return false;
  }
  try {
    package.find(root, "//dc:Title");
    package.find(root, "//dc:Publisher");
  } catch (const std::exception& e) {
    errorText = daisy_exception_text(eDaisyTextOpfException4, e.what());
    return false;
  }
  return true;
}

}  // namespace

bool ReadDaisy3Package(const std::string& packagePath, std::vector<std::string>& smilPaths, std::string& ncxReference,
                       std::string& errorText, std::string& readBuffer)
{
  cDaisyXmlDocument package;
  switch (package.load(packagePath, readBuffer)) {
    case eDaisyXmlCannotOpen: errorText = daisy_text(eDaisyTextOpfOpen) + packagePath; return false;
    case eDaisyXmlNoRoot: errorText = daisy_text(eDaisyTextOpfStructure) + daisy_speakable(packagePath); return false;
    case eDaisyXmlLoaded: break;
  }
  package.bindRootNamespace(false);
  if (!checkDcMetadata(package, errorText)) return false;
  const xmlpp::Element* root = package.root();

  std::vector<std::string> idrefs;
  try {
    for (const xmlpp::Node* idref : package.find(root, "/ns:package/ns:spine/ns:itemref/@idref"))
      idrefs.push_back(daisy_node_text(idref));
  } catch (const std::exception& e) {
    errorText = daisy_exception_text(eDaisyTextOpfException2, e.what());
    return false;
  }
  // Items are compared by id here rather than by a query built from the idref.
  std::vector<ManifestItem> manifest;
  try {
    for (const xmlpp::Node* item : package.find(root, "/ns:package/ns:manifest/ns:item"))
      manifest.push_back({daisy_attribute(item, "id"), daisy_attribute(item, "href"), daisy_attribute(item, "media-type")});
  } catch (const std::exception& e) {
    errorText = daisy_exception_text(eDaisyTextOpfException3, e.what());
    return false;
  }

  ncxReference.clear();
  const ManifestItem* ncx = nullptr;
  for (const ManifestItem& item : manifest) {
    if (item.id == "ncx") {
      ncx = &item;
      break;
    }
  }
  // Producers that give the NCX another id still give it its media type.
  for (size_t i = 0; ncx == nullptr && i < manifest.size(); ++i) {
    if (manifest[i].mediaType == kNcxMediaType) ncx = &manifest[i];
  }
  if (ncx != nullptr) ncxReference = ncx->href;

  std::unordered_map<std::string, const std::string*> hrefById;
  for (const ManifestItem& item : manifest) hrefById.emplace(item.id, &item.href);
  const std::string folder = daisy_folder_of(packagePath);
  for (const std::string& idref : idrefs) {
    const auto found = hrefById.find(idref);
    const std::string href = found != hrefById.end() ? *found->second : std::string();
    // An item that would leave the book's folder is passed over; a missing one is a SMIL
    // that cannot be opened (the folder itself).
    std::string reference;
    if (!href.empty() && (!daisy_reference_is_confined(href) || !daisy_reference_to_cp1251(href, reference))) continue;
    smilPaths.push_back(folder + reference);
  }
  return true;
}

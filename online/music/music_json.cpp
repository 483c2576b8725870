/*
 * Reads typed values out of a parsed JSON tree, giving a null pointer, an empty optional or false
 * for what is missing or of another type. The readers that take a name go through member(), which
 * accepts a null object, so nested lookups can be chained and only the last result checked. The
 * pointers lead into the caller's tree and nothing is copied behind them.
 */
#include "online/music/music_json.h"

#include <cstdio>

namespace {

// Scans the children in order, so the first of several members with the same name wins.
const sJsonValue* member(const sJsonValue* object, const std::string& name)
{
  if (object == nullptr || object->kind != sJsonValue::eObject) return nullptr;
  for (const sJsonValue& child : object->children)
    if (child.name == name) return &child;
  return nullptr;
}

}  // namespace

sJsonValue parseServiceJson(const std::string& text)
{
  sJsonValue root;
  const sPocoApi* poco = poco_api();
  // Without the Poco interface the caller gets a default-constructed root, and nothing is printed.
  if (poco == nullptr) return root;
  std::string error;
  if (!poco->parseJson(text, root, error)) printf("%s\n", error.c_str());
  return root;
}

const sJsonValue* jsonObject(const sJsonValue& value)
{
  return value.kind == sJsonValue::eObject ? &value : nullptr;
}

const sJsonValue* jsonArray(const sJsonValue& value)
{
  return value.kind == sJsonValue::eArray ? &value : nullptr;
}

const sJsonValue* memberObject(const sJsonValue* object, const std::string& name)
{
  const sJsonValue* value = member(object, name);
  return value != nullptr ? jsonObject(*value) : nullptr;
}

const sJsonValue* memberArray(const sJsonValue* object, const std::string& name)
{
  const sJsonValue* value = member(object, name);
  return value != nullptr ? jsonArray(*value) : nullptr;
}

const sJsonValue* itemObject(const sJsonValue& array, size_t index)
{
  // An index past the end gives null, like an item that is not an object.
  if (array.kind != sJsonValue::eArray || index >= array.children.size()) return nullptr;
  return jsonObject(array.children[index]);
}

std::optional<std::string> memberString(const sJsonValue* object, const std::string& name)
{
  const sJsonValue* value = member(object, name);
  if (value == nullptr || value->kind != sJsonValue::eString) return std::nullopt;
  return value->text;
}

std::optional<std::string> memberScalarText(const sJsonValue* object, const std::string& name)
{
  const sJsonValue* value = member(object, name);
  // The parser has already decided whether the value has a scalar text, so its kind is not tested
  // here.
  return value != nullptr ? value->scalarText : std::nullopt;
}

std::optional<int64_t> memberInteger(const sJsonValue* object, const std::string& name)
{
  const sJsonValue* value = member(object, name);
  return value != nullptr ? value->integer : std::nullopt;
}

bool memberIsTrue(const sJsonValue* object, const std::string& name)
{
  const sJsonValue* value = member(object, name);
  // The kind is tested first, so the string "true" or the number 1 does not count.
  return value != nullptr && value->kind == sJsonValue::eBoolean && value->truth;
}

#include "online/music/music_json.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Parser.h>

#include <cmath>
#include <cstdio>
#include <limits>

using Poco::Dynamic::Var;
using Poco::JSON::Array;
using Poco::JSON::Object;

Var parseServiceJson(const std::string& text)
{
  try {
    Poco::JSON::Parser parser;
    return parser.parse(text);
  } catch (const Poco::Exception& e) {
    printf("%s\n", e.displayText().c_str());
  } catch (const std::exception& e) {
    printf("%s\n", e.what());
  }
  return Var();
}

Object::Ptr jsonObject(const Var& value)
{
  if (value.isEmpty() || value.type() != typeid(Object::Ptr)) return nullptr;
  return value.extract<Object::Ptr>();
}

Array::Ptr jsonArray(const Var& value)
{
  if (value.isEmpty() || value.type() != typeid(Array::Ptr)) return nullptr;
  return value.extract<Array::Ptr>();
}

Object::Ptr memberObject(const Object::Ptr& object, const std::string& name)
{
  if (!object || !object->has(name)) return nullptr;
  return jsonObject(object->get(name));
}

Array::Ptr memberArray(const Object::Ptr& object, const std::string& name)
{
  if (!object || !object->has(name)) return nullptr;
  return jsonArray(object->get(name));
}

std::optional<std::string> memberString(const Object::Ptr& object, const std::string& name)
{
  if (!object || !object->has(name)) return std::nullopt;
  const Var value = object->get(name);
  if (value.isEmpty() || !value.isString()) return std::nullopt;
  return value.extract<std::string>();
}

std::optional<std::string> memberScalarText(const Object::Ptr& object, const std::string& name)
{
  if (!object || !object->has(name)) return std::nullopt;
  const Var value = object->get(name);
  if (value.isEmpty() || value.isBoolean()) return std::nullopt;
  if (value.isString()) return value.extract<std::string>();
  if (!value.isNumeric()) return std::nullopt;
  try {
    return value.convert<std::string>();
  } catch (const Poco::Exception&) {
    return std::nullopt;
  }
}

std::optional<int64_t> memberInteger(const Object::Ptr& object, const std::string& name)
{
  if (!object || !object->has(name)) return std::nullopt;
  const Var value = object->get(name);
  if (value.isEmpty() || value.isBoolean() || value.isString() || !value.isNumeric()) return std::nullopt;
  try {
    if (value.isInteger()) {
      if (value.isSigned()) return value.convert<int64_t>();
      const uint64_t unsignedValue = value.convert<uint64_t>();
      if (unsignedValue > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
      return static_cast<int64_t>(unsignedValue);
    }
    const double number = value.convert<double>();
    if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > 9.0e18) return std::nullopt;
    return static_cast<int64_t>(number);
  } catch (const Poco::Exception&) {
    return std::nullopt;
  }
}

bool memberIsTrue(const Object::Ptr& object, const std::string& name)
{
  if (!object || !object->has(name)) return false;
  const Var value = object->get(name);
  return !value.isEmpty() && value.isBoolean() && value.extract<bool>();
}

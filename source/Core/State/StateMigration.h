// Upgrades stored sounds of older format versions in place, before any module reads them:
// renamed parameter keys, values whose meaning changed, and parameters that moved between an
// oscillator slot and its type state.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// 1 when a exceeds b by more than 0.00001, -1 when it is smaller by more than that, else 0.
int compareVersion(double a, double b);

// Makes the object's "plainParams" an object (anything else, "default" or a missing member
// becomes an empty object) and answers it.
nlohmann::json& getOrCreatePlainParams(nlohmann::json& module);

// When the source's "plainParams" is an object holding `sourceKey`: the target's "plainParams"
// becomes an object, its `targetKey` takes the source value as a number, and the source key is
// erased. Otherwise nothing happens.
void moveParam(nlohmann::json& source, nlohmann::json& target, const std::string& sourceKey,
               const std::string& targetKey, double defaultValue);

// Brings a sound document of any older "version" (none counts as 0) to the current format;
// "version" itself stays. Throws nlohmann::json::type_error for members of unexpected JSON types
// (a document that is not an object, compared names that are not strings, effect entries that
// are not objects, converted values that are not numbers); the document may then be partly
// changed, so callers migrate a copy they can drop.
void migrateStateJson(nlohmann::json& document);

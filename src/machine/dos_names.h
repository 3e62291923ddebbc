// File names as DOS programs write them, found on a file system that spells them its own way.
#pragma once
#include <string>
#include <string_view>

// The name as the file system takes it: DOS separators ('\') become '/', CP866 becomes UTF-8.
std::string SystemName(std::string_view cp866);

// DOS names ignore case: when the path as given does not exist, the existing one that
// differs from it only in the case of ASCII letters, directories included, is taken instead
// (in each directory the first entry found); else the path as given.
std::string ExistingSpelling(const std::string& path);

// The file a DOS program means by the name (CP866): SystemName, then ExistingSpelling.
std::string DosFilePath(std::string_view cp866);

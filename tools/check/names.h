// What the checker says about a file's name: whether it is the one the plug-in reads, the endings
// Windows hides, and the files beside a missing one with a name near it.
#pragma once

#include <string>
#include <vector>

// The text with ASCII letters in lower case, as Windows compares names.
std::string lowercase(std::string text);

// Whether a file of this name (its last part, without the folder) is the one the plug-in reads.
bool namesThePluginsFile(const std::string& fileName);

// Why a file of this name is not the one the plug-in reads, when Windows hides part of its name:
// an ending .txt, or a doubled ending such as Plumewake.ini.ini; empty otherwise.
std::string hiddenEnding(const std::string& fileName);

// The rest needs the file system, which the colour page's build of the checker has none of.

// The last part of the path, as the platform splits it.
std::string fileNameOf(const std::string& path);

// Whether the file at path is one the plug-in reads.
bool isThePluginsName(const std::string& path);

// Files beside a missing settings file whose names are near "Plumewake.ini", and what to do.
std::vector<std::string> nearNames(const std::string& path);

// For a settings file that is there: the files beside it with names near its own (Plumewake.ini.txt,
// Plumewake (1).ini), each a line saying that the plug-in never reads it. Backups are left out.
std::vector<std::string> namesBeside(const std::string& path);

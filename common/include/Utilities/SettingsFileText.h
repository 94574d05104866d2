#pragma once

// The text of a settings file as a person may have edited it, made into
// one the toolkit's ini reader takes without complaint: the encoding an
// editor's byte-order mark names becomes UTF-8, and lines the reader
// cannot hold (an entry without a name, a line that is neither group,
// entry nor comment, a group given twice, a key given twice in a group)
// are dropped or merged, each with a warning naming its line.

#include <string>
#include <vector>

// The file's bytes decoded to UTF-8 when they start with a UTF-8, UTF-16LE
// or UTF-16BE byte-order mark (the mark dropped); other bytes unchanged.
std::string SettingsTextAsUtf8(const std::string& bytes);

// The ini text with every group's lines under its first header and the
// lines the reader cannot hold removed; warnings gets one line per change
// ("line 4: ..."). A repeated key keeps its first value.
std::string CleanSettingsText(const std::string& text, std::vector<std::string>& warnings);

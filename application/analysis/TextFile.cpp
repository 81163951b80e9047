/*
 * Opens, fills and closes text output so that a failure at any stage shows in one result, that of
 * close().
 */
#include "analysis/TextFile.h"

#include <locale>
#include <utility>

#include "krvcore/data/KRVLogger.h"

TextFile::TextFile(std::string name) : m_name(std::move(name)), m_out(m_name, std::ios::out | std::ios::trunc)
{
    m_out.imbue(std::locale::classic());
}

bool TextFile::close()
{
    // A failed open or write leaves its error flag set and close() does not clear it.
    m_out.close();
    if (m_out)
        return true;
    KRVLogger::getInstance()->log("Could not write " + m_name + ".", KRV::Error, KRV::Information);
    return false;
}

bool writeTextLines(const std::string& name, const std::vector<std::string>& lines)
{
    TextFile file(name);
    for (const std::string& line : lines)
        file.stream() << line << '\n';
    return file.close();
}

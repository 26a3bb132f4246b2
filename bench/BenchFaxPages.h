#pragma once

#include "AdminTool.h"

#include <QList>

// The pages of one sample business fax (a letterhead, a few paragraphs) as
// the fax server stores them: one Group 4 TIFF a page, at fine or normal
// resolution.
QList<AdminTool::PageImage> benchFaxPages(int pages, bool fineResolution);

#pragma once

#include <QString>

// The status line of a running download: "Updating file <index> of <count> - <read>/<total>
// <unit>", both counts scaled to the unit the total calls for and rounded to one decimal. While
// the total is unknown (negative), "Updating file <index> of <count> - <read><unit>".
QString download_status(unsigned int file_index, unsigned int file_count, qint64 bytes_read,
                        qint64 bytes_total);

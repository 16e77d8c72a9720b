#pragma once

namespace workbook {

// Readies the heap for opening workbooks, once per process; later calls do
// nothing. Opening a form builds tens of megabytes of small objects. In a
// fresh process the heap grows for them page by page (about ten thousand
// page faults for a form of 30 sheets), and glibc hands freed memory back
// and asks for it again, which made the first open cost several times a
// later one. The heap is therefore let grow in large steps, kept once
// grown, and its growth is backed by huge pages where the system offers
// them on request.
void reserveHeap();

} // namespace workbook

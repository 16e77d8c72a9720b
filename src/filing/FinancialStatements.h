#pragma once

#include <QString>
#include <vector>

namespace tabledb {
class Database;
}

// The balance sheet and income statement of an account set's fiscal year:
// sums over the balance rows of the accounts whose matched standard code is
// one of a line's codes.
struct StatementInputs {
    QString fiscalYear;
    QString companyName;
    int firstLevelLength = 4;
    int firstPeriod = 0;  // year-opening figures
    int begin = 0;        // date line only
    int end = 0;          // closing and income figures
};

// One cell of the statement workbook: worksheet 1 or 2, rows and columns
// from 1. Numbers are rounded to cents.
struct StatementCell {
    int sheet = 1;
    int row = 0;
    int column = 0;
    bool isText = false;
    QString text;
    double number = 0;
};

// Days of a month of the Gregorian calendar; 31 for a month outside 1 to 12.
int DaysOfMonth(int year, int month);
// "2008年1月01日 至 2008年2月29日".
QString StatementDateLine(int year, int begin, int end);

// The cells of both worksheets: the date line (B3) and company (B5) on each,
// the balance-sheet figures that are not 0 and every income line. Throws
// TZarnException for a fiscal year that is not a year.
std::vector<StatementCell> ComputeStatements(tabledb::Database& folder, const StatementInputs& inputs);

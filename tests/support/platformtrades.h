#pragma once
// Five closed trades a trading platform adds after the last one of the example futures file
// (examples/es-futures-default.csv), in its own layout: what the tests of files changing beside
// an open document append.

namespace testdata {

inline constexpr char kNewTrades[] =
    "\"ES\",\"10/4/2023 11:00:00 AM\",\"4290.00\",\"10/5/2023 10:35:00 AM\",\"4300.00\",\"4260.00\",1,\"500.00\","
    "\"1500.00\",1,\"55.00\",\"1\",0\r\n"
    "\"ES\",\"10/6/2023 11:00:00 AM\",\"4310.00\",\"10/9/2023 10:35:00 AM\",\"4320.00\",\"4280.00\",1,\"500.00\","
    "\"1500.00\",1,\"55.00\",\"1\",0\r\n"
    "\"ES\",\"10/10/2023 11:00:00 AM\",\"4330.00\",\"10/11/2023 10:35:00 AM\",\"4320.00\",\"4300.00\",1,\"-500.00\","
    "\"1500.00\",1,\"55.00\",\"1\",0\r\n"
    "\"ES\",\"10/12/2023 11:00:00 AM\",\"4340.00\",\"10/13/2023 10:35:00 AM\",\"4350.00\",\"4310.00\",1,\"500.00\","
    "\"1500.00\",1,\"55.00\",\"1\",0\r\n"
    "\"ES\",\"10/16/2023 11:00:00 AM\",\"4360.00\",\"10/17/2023 10:35:00 AM\",\"4370.00\",\"4330.00\",1,\"500.00\","
    "\"1500.00\",1,\"55.00\",\"1\",0\r\n";
inline constexpr int kNewTradeCount = 5;

}  // namespace testdata

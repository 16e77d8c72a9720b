#pragma once

// Service names, item and parameter names of the back end's form services,
// and the texts the submission shows.
namespace formsubmit {

inline constexpr char kCheckService[] = "Zarn.FormCheckDataService";
inline constexpr char kSubmitService[] = "Zarn.FormSubmitDataService";
inline constexpr char kFormDataService[] = "Zarn.FormData";
inline constexpr char kQueryResultAction[] = "checkFormDataIsDoned";

inline constexpr char kPreSubmitRegion[] = "CR_REQ_XML_PRE_SUB";
inline constexpr char kFormDataGroup[] = "FormData";
inline constexpr char kResultCode[] = "resultCode";
inline constexpr char kResultMessage[] = "resultMessage";
inline constexpr char kDeclareNo[] = "declareNO";
inline constexpr char kFormGuid[] = "formGUID";

inline constexpr char kPropCanSubmit[] = "FORM.CANSUBMIT";
inline constexpr char kPropSubmitInvalidData[] = "FORM.SUBMITINVALIDDATA";

inline constexpr char kCaptionSubmit[] = "报表申报";
inline constexpr char kCaptionCheck[] = "申报检查";
inline constexpr char kAlreadySubmitted[] = "该报表已经成功申报，不允许再次申报！";
inline constexpr char kAskSubmitWithFindings[] =
    "报表有审核问题，可能不能正常申报，建议您按照审核问题说明修改后再行申报。\r\n是否仍然继续申报？";
inline constexpr char kFindingsRefused[] = "报表有审核问题，不能进行申报。请按照审核问题说明修改后再行申报。";
// What cannot be done without the account's online login, and what the user
// goes on with once it is filled in.
inline constexpr char kSubmitCall[] = "联网申报";
inline constexpr char kSubmitAfterLogin[] = "申报";

inline constexpr char kRule[] = "-----------------------------------";
inline constexpr char kCheckReady[] = "申报检查服务初始化成功";
inline constexpr char kSubmitReady[] = "提交申报表服务初始化成功。";
inline constexpr char kQueryReady[] = "检查申报结果服务初始化成功。";
inline constexpr char kDeclareNoLine[] = "申报流水号：";

} // namespace formsubmit

<?xml version="1.0" encoding="UTF-8"?>
<!-- The message history of one contact as a page: one table row a message,
     the rows of every other conversation shaded. The rows come in parts of
     $PartRows, each its own table in a box the browser lays out only when it
     is scrolled near: a long history opens at once, and find, selection and
     printing still reach every row. The columns have set widths so that the
     parts line up. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="no"/>
  <!-- "descending" shows the latest conversation first. -->
  <xsl:variable name="SessionOrder" select="'ascending'"/>
  <!-- Shades the rows of odd conversation numbers. -->
  <xsl:variable name="Zebra" select="true()"/>
  <!-- Adds a column with the conversation number. -->
  <xsl:variable name="Debug" select="false()"/>
  <!-- Rows of one part. -->
  <xsl:variable name="PartRows" select="100"/>

  <xsl:template match="/Log">
    <html>
      <head>
        <meta http-equiv="Content-Type" content="text/html; charset=UTF-8"/>
        <title>Message Log for <xsl:value-of select="@LogonName"/></title>
        <style type="text/css">
          body { font-family: sans-serif; font-size: 10pt; }
          table { border-collapse: collapse; width: 100%; table-layout: fixed; }
          th { background-color: #9cbce6; text-align: left; }
          td, th { padding: 2px 6px; vertical-align: top; overflow-wrap: break-word; }
          col.session { width: 5em; }
          col.date { width: 7em; }
          col.time { width: 5.5em; }
          col.nick { width: 12%; }
          tr.shaded { background-color: #e0edff; }
          div.part { content-visibility: auto; contain-intrinsic-size: auto 2000px; }
        </style>
      </head>
      <body>
        <table>
          <xsl:call-template name="Columns"/>
          <tr>
            <xsl:if test="$Debug"><th>Session</th></xsl:if>
            <th>日期</th>
            <th>时间</th>
            <th>来自</th>
            <th>发往</th>
            <th>消息</th>
          </tr>
        </table>
        <xsl:for-each select="message">
          <xsl:sort select="@SessionID" data-type="number" order="{$SessionOrder}"/>
          <!-- Within a conversation, by the message time every entry carries
               ("stamp", year first, so its text sorts as the time does):
               offline and delayed messages come in later than they were
               sent. -->
          <xsl:sort select="@stamp"/>
          <!-- The parts follow the sorted order, which only this loop knows:
               their boxes are opened and closed here as markup of our own
               (never the log's text), and the page stays one pass over the
               log. -->
          <xsl:if test="position() mod $PartRows = 1">
            <xsl:text disable-output-escaping="yes">&lt;div class="part"&gt;&lt;table&gt;</xsl:text>
            <xsl:call-template name="Columns"/>
          </xsl:if>
          <xsl:apply-templates select="."/>
          <xsl:if test="position() mod $PartRows = 0 or position() = last()">
            <xsl:text disable-output-escaping="yes">&lt;/table&gt;&lt;/div&gt;</xsl:text>
          </xsl:if>
        </xsl:for-each>
      </body>
    </html>
  </xsl:template>

  <xsl:template name="Columns">
    <colgroup>
      <xsl:if test="$Debug"><col class="session"/></xsl:if>
      <col class="date"/>
      <col class="time"/>
      <col class="nick"/>
      <col class="nick"/>
      <col/>
    </colgroup>
  </xsl:template>

  <xsl:template match="message">
    <tr>
      <xsl:if test="$Zebra and (@SessionID mod 2) = 1">
        <xsl:attribute name="class">shaded</xsl:attribute>
      </xsl:if>
      <xsl:if test="$Debug"><td><xsl:value-of select="@SessionID"/></td></xsl:if>
      <td><xsl:value-of select="@Date"/></td>
      <td><xsl:value-of select="@Time"/></td>
      <td><xsl:value-of select="@fromnick"/></td>
      <td><xsl:value-of select="@tonick"/></td>
      <td>
        <xsl:choose>
          <xsl:when test="Text/@Style">
            <span style="{Text/@Style}"><xsl:value-of select="body"/></span>
          </xsl:when>
          <xsl:otherwise><xsl:value-of select="body"/></xsl:otherwise>
        </xsl:choose>
      </td>
    </tr>
  </xsl:template>
</xsl:stylesheet>

<?xml version="1.0" encoding="UTF-8"?>
<!-- The message history of one contact as a page: one table row a message,
     the rows of every other conversation shaded. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="yes"/>
  <!-- "descending" shows the latest conversation first. -->
  <xsl:variable name="SessionOrder" select="'ascending'"/>
  <!-- Shades the rows of odd conversation numbers. -->
  <xsl:variable name="Zebra" select="true()"/>
  <!-- Adds a column with the conversation number. -->
  <xsl:variable name="Debug" select="false()"/>

  <xsl:template match="/Log">
    <html>
      <head>
        <meta http-equiv="Content-Type" content="text/html; charset=UTF-8"/>
        <title>Message Log for <xsl:value-of select="@LogonName"/></title>
        <style type="text/css">
          body { font-family: sans-serif; font-size: 10pt; }
          table { border-collapse: collapse; width: 100%; }
          th { background-color: #9cbce6; text-align: left; }
          td, th { padding: 2px 6px; vertical-align: top; }
        </style>
      </head>
      <body>
        <table>
          <tr>
            <xsl:if test="$Debug"><th>Session</th></xsl:if>
            <th>日期</th>
            <th>时间</th>
            <th>来自</th>
            <th>发往</th>
            <th>消息</th>
          </tr>
          <xsl:for-each select="message">
            <xsl:sort select="@SessionID" data-type="number" order="{$SessionOrder}"/>
            <xsl:sort select="@DateTime"/>
            <tr>
              <xsl:if test="$Zebra and (@SessionID mod 2) = 1">
                <xsl:attribute name="style">background-color: #e0edff</xsl:attribute>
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
          </xsl:for-each>
        </table>
      </body>
    </html>
  </xsl:template>
</xsl:stylesheet>
